#!/usr/bin/env bash
# The explorer comes up on the demo container under a real X server with its
# main window alone (no error box), and ends cleanly when asked to.
#   startup.sh ONDREL DEMO_CONTAINER
set -euo pipefail
ondrel=$1
demo=$2
here=$(cd "$(dirname "$0")" && pwd)
exec xvfb-run -a -n "$((200 + RANDOM % 600))" -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  source "$0"
  "$1" "$2" &
  pid=$!
  trap "kill \$pid 2>/dev/null || true" EXIT
  wait_for_windows 1
  sleep 1  # an error box on opening would show by now
  windows=$(explorer_windows)
  echo "$windows"
  [ "$windows" = "565x453 Ondrel Explorer" ] || { echo "unexpected windows" >&2; exit 1; }
  terminate_cleanly
' "$here/x11.bash" "$ondrel" "$demo"
