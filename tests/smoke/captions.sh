#!/usr/bin/env bash
# The windows carry exactly their own captions on the X server (no name of
# the program appended): the main window, and the information window that
# Ctrl+I opens on the container the explorer selected when it opened it.
#   captions.sh ONDREL DEMO_CONTAINER
set -euo pipefail
# shellcheck source=x11.bash
source "$(dirname "$0")/x11.bash"
# The body runs in the X session's shell, which expands it.
# shellcheck disable=SC2016
on_x_server '
  wait_for_windows 1
  sleep 1
  xdotool search --sync --name "^Ondrel Explorer$" windowfocus --sync key ctrl+i
  wait_for_windows 2
  windows=$(explorer_windows | sort)
  echo "$windows"
  expected=$(printf "%s\n" "378x279 File/directory information" "565x453 Ondrel Explorer")
  [ "$windows" = "$expected" ] || { echo "unexpected windows" >&2; exit 1; }
  terminate_cleanly
' "$@"
