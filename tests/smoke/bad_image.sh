#!/usr/bin/env bash
# Given a file that is not a container, the explorer shows its error box over
# the main window and carries on; asked to end, it closes both and ends
# cleanly.
#   bad_image.sh ONDREL DEMO_CONTAINER
set -euo pipefail
ondrel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 2048 /dev/zero >"$work/zeros.win"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11.bash
source "$here/x11.bash"
# The body runs in the X session's shell, which expands it.
# shellcheck disable=SC2016
on_x_server '
  wait_for_windows 2
  explorer_windows
  [ "$(explorer_windows | grep -c "Ondrel Explorer$")" -eq 2 ] || { echo "no error box" >&2; exit 1; }
  terminate_cleanly
' "$ondrel" "$work/zeros.win"
