#!/usr/bin/env bash
# Every ondrel-cli example of the README runs as written: the lines of its
# indented code blocks that call ondrel-cli with no placeholder (IMAGE,
# PATH, [...]: the synopsis), in a scratch folder holding build/demo.win,
# with the build on the PATH as the README says. A line under an example
# that is no command is the output it must print. The mount's examples need
# FUSE (/dev/fuse and fusermount3) and are skipped, saying so, without it.
#   readme_examples.sh README BUILD_DIR
set -uo pipefail
readme=$(realpath "$1") build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'fusermount3 -u -z "$work/home/ql" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/build" "$work/home"
cp "$build/demo.win" "$work/build/demo.win"
cd "$work" || exit 1
export PATH="$build:$PATH" HOME="$work/home"

fuse=1
{ [ -c /dev/fuse ] && command -v fusermount3 >/dev/null; } || fuse=0
# The examples, "RUN line" or "OUT line" for an expected output under one.
mapfile -t items < <(awk '
  /^    / {
    line = substr($0, 5)
    if (line ~ /(^|&& )ondrel-cli / && line !~ /IMAGE|MOUNTPOINT|\[|PATTERN|OUT\.zip/) { print "RUN " line; last = 1; next }
    if (last && line !~ /^(ondrel-cli|scripts\/|sudo|cmake|mkdir|ONDREL_|export) / && line != "") { print "OUT " line }
    last = 0; next
  }
  { last = 0 }' "$readme")

fail=0 ran=0 previous=
for item in "${items[@]}"; do
  kind=${item%% *} line=${item#* }
  if [ "$kind" = OUT ]; then
    [ "$previous" = "$line" ] || { echo "README: '$line' expected, got '$previous'"; fail=1; }
    continue
  fi
  if [[ $line == *mount* ]] && [ "$fuse" -eq 0 ]; then
    echo "README: skipped without FUSE: $line"
    continue
  fi
  if ! previous=$(bash -eo pipefail -c "$line" 2>"$work/err"); then
    echo "README example fails: $line"
    cat "$work/err"
    fail=1
  fi
  previous=${previous##*$'\n'}  # its last line, for an expected output
  ran=$((ran + 1))
done
[ "$ran" -ge 8 ] || { echo "README: only $ran examples found"; fail=1; }
echo "README: $ran examples ran"
exit "$fail"
