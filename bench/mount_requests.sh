#!/usr/bin/env bash
# Counts the FUSE requests one command costs on a fresh mount, by kind, from
# libfuse's debug log (mount -f -o debug), and the serving process's peak
# resident memory once the command is done.
#   bench/mount_requests.sh CLI CONTAINER MOUNTPOINT COMMAND [ARGS...]
# "{}" in ARGS stands for the mount point. Prints one line per request kind
# ("LOOKUP 12"), then "total N" and "peak_mb M".
set -euo pipefail
cli=$1 image=$2 point=$3
shift 3
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$cli" mount -f -o debug "$image" "$point" 2>"$log" &
daemon=$!
for _ in $(seq 200); do
  if grep -qs " $(realpath "$point") " /proc/mounts; then break; fi
  sleep 0.025
done
# The requests of the mounting itself (INIT, the probe's GETATTR) are not
# the command's.
before=$(grep -c '^unique: ' "$log" || true)

args=()
for a in "$@"; do args+=("${a//\{\}/$point}"); done
"${args[@]}" >/dev/null 2>&1 || true

peak=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$daemon/status")
fusermount3 -u "$point"
wait "$daemon" || true

tail -n +1 "$log" | grep '^unique: ' | tail -n +"$((before + 1))" |
  sed -n 's/.*opcode: \([A-Z_]*\).*/\1/p' | grep -v '^DESTROY$' | sort | uniq -c |
  awk '{ printf "%s %d\n", $2, $1; total += $1 } END { printf "total %d\n", total }'
echo "peak_mb $peak"
