#!/usr/bin/env bash
# scripts/serve-web serves the files inside the site folder and nothing
# beside it: not a sibling folder whose name starts like the site's, not
# through "..", an encoded separator or a symbolic link out of it.
#   serve_web.sh SERVE_WEB
set -euo pipefail
serve=$1
work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/site/sub" "$work/site-secret"
echo page >"$work/site/index.html"
echo inner >"$work/site/sub/a.txt"
echo secret >"$work/site-secret/s.txt"
ln -s "$work/site-secret/s.txt" "$work/site/link.txt"
node "$serve" 0 "$work/site" >"$work/log" 2>&1 &
server=$!
for _ in $(seq 50); do
  grep -q '^serve-web: http' "$work/log" && break
  sleep 0.1
done
port=$(sed -n 's|^serve-web: http://127.0.0.1:\([0-9]*\)/$|\1|p' "$work/log")
[ -n "$port" ] || { cat "$work/log"; exit 1; }

# The status line of GET PATH, sent as it is (no client's normalising).
status() {
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$1" >&3
  local line
  read -r _ line _ <&3
  exec 3<&-
  echo "$line"
}
fail=0
while read -r want path; do
  got=$(status "$path")
  [ "$got" = "$want" ] || { echo "GET $path: $got, not $want"; fail=1; }
done <<'CASES'
200 /
200 /sub/a.txt
404 /missing.txt
403 /..%2fsite-secret/s.txt
404 /%2e%2e/site-secret/s.txt
404 /../site-secret/s.txt
403 /link.txt
400 /%E0%A4%A
CASES
exit "$fail"
