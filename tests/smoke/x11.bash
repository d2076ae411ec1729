# shellcheck shell=bash
# Helpers of the smoke tests: each sources this file and runs its checks
# through on_x_server, which sources it again inside the X session and sets
# pid there for the helpers below.
# shellcheck disable=SC2154

# Runs the bash commands BODY under a fresh X server (a screen of 1024x768),
# with these helpers loaded and the explorer started on the files given,
# its process id in $pid:
#   on_x_server BODY ONDREL FILE...
on_x_server() {
  local body=$1
  shift
  # shellcheck disable=SC2016  # expanded by the shell on the X server
  xvfb-run -a -n "$((200 + RANDOM % 600))" -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    source "$0"
    "$@" &
    pid=$!
    trap "kill \$pid 2>/dev/null || true" EXIT
    '"$body" "${BASH_SOURCE[0]}" "$@"
}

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
