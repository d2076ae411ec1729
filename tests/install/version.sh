#!/usr/bin/env bash
# Both programs print the one version line: version.sh ONDREL-CLI ONDREL "Ondrel Explorer X.Y.Z"
set -euo pipefail
cli=$1 gui=$2 want=$3
got=$("$cli" --version)
[ "$got" = "$want" ] || { echo "ondrel-cli --version: '$got', not '$want'"; exit 1; }
got=$(QT_QPA_PLATFORM=offscreen "$gui" --version 2>/dev/null)
[ "$got" = "$want" ] || { echo "ondrel --version: '$got', not '$want'"; exit 1; }
