# Helpers of the smoke tests, sourced by each of them inside xvfb-run.

# The explorer's viewable top-level windows, one line each: WIDTHxHEIGHT NAME.
explorer_windows() {
  xwininfo -root -children | grep '("ondrel"' | while read -r id rest; do
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
      local name size
      name=$(sed -n 's/^[^"]*"\([^"]*\)".*/\1/p' <<<"$rest")
      size=$(xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
      echo "$size $name"
    fi
  done
}

# Waits (up to a minute) until the explorer shows n viewable windows.
wait_for_windows() {
  local n=$1
  for _ in $(seq 1 600); do
    if [ "$(explorer_windows | wc -l)" -ge "$n" ]; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "the explorer ended early" >&2; return 1; fi
    sleep 0.1
  done
  echo "the explorer did not show $n window(s)" >&2
  return 1
}

# Asks the explorer to end and checks that it ends with status 0.
terminate_cleanly() {
  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  if [ "$rc" -ne 0 ]; then echo "the explorer ended with status $rc" >&2; return 1; fi
}
