#!/usr/bin/env bash
# The explorer comes up on the demo container under a real X server with its
# main window alone (no error box), and ends cleanly when asked to.
#   startup.sh ONDREL DEMO_CONTAINER
set -euo pipefail
# shellcheck source=x11.bash
source "$(dirname "$0")/x11.bash"
# The body runs in the X session's shell, which expands it.
# shellcheck disable=SC2016
on_x_server '
  wait_for_windows 1
  sleep 1  # an error box on opening would show by now
  windows=$(explorer_windows)
  echo "$windows"
  [ "$windows" = "565x453 Ondrel Explorer" ] || { echo "unexpected windows" >&2; exit 1; }
  terminate_cleanly
' "$@"
