#!/usr/bin/env bash
# Both programs print the one version line, and the explorer without a
# display says so: version.sh ONDREL-CLI ONDREL "Ondrel Explorer X.Y.Z"
set -euo pipefail
cli=$1 gui=$2 want=$3
got=$("$cli" --version)
[ "$got" = "$want" ] || { echo "ondrel-cli --version: '$got', not '$want'"; exit 1; }
got=$(QT_QPA_PLATFORM=offscreen "$gui" --version 2>/dev/null)
[ "$got" = "$want" ] || { echo "ondrel --version: '$got', not '$want'"; exit 1; }
# Without any display at all, as over ssh: --version and --help only print.
got=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$gui" --version 2>/dev/null)
[ "$got" = "$want" ] || { echo "ondrel --version without a display: '$got', not '$want'"; exit 1; }
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$gui" --help 2>/dev/null | grep -q IMAGE ||
  { echo "ondrel --help without a display printed no usage"; exit 1; }
# Without a display the explorer says so and ends (Qt would abort); told its
# platform, by QT_QPA_PLATFORM or -platform, it starts as before (and runs
# until timeout ends it: status 124).
nodisplay=(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY)
status=0
err=$("${nodisplay[@]}" "$gui" 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 1 ] || [ "$err" != "ondrel: no display (set DISPLAY or WAYLAND_DISPLAY)" ]; then
  echo "ondrel without a display: status $status, '$err'"
  exit 1
fi
for how in "env QT_QPA_PLATFORM=offscreen $gui" "$gui -platform offscreen"; do
  status=0
  # shellcheck disable=SC2086 # the words of each way to start it
  "${nodisplay[@]}" timeout 3 $how >/dev/null 2>&1 || status=$?
  [ "$status" -eq 124 ] || { echo "'$how' without a display: status $status, not still running"; exit 1; }
done
