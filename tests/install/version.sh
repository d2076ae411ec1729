#!/usr/bin/env bash
# Both programs print the one version line: version.sh ONDREL-CLI ONDREL "Ondrel Explorer X.Y.Z"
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
