#!/usr/bin/env bash
# The build enforces the layers: in a scratch copy of the source tree, an
# include from a lower layer into a higher one, a Qt header in the core and a
# file in no layer each fail the build with a line naming them, and the tree
# as it is builds.
#   layers.sh SOURCE_DIR CMAKE GENERATOR CXX_COMPILER
set -euo pipefail
src=$1 cmake=$2 generator=$3 cxx=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/src build=$scratch/build
mkdir "$tree"
tar -C "$src" --exclude=./.git --exclude='./build*' --exclude=./out --exclude=node_modules -cf - . | tar -C "$tree" -xf -
"$cmake" -S "$tree" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DONDREL_GUI=OFF -DONDREL_TESTS=OFF -DONDREL_BENCH=OFF -DONDREL_FUSE=OFF >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; echo "layers: the copy of the tree does not configure"; exit 1; }

failed=0
check() {  # check WHAT: builds the layer check, which must pass
  if ! "$cmake" --build "$build" --target layer_check >"$scratch/out.log" 2>&1; then
    cat "$scratch/out.log"
    echo "layers: $1: the layer check failed"
    failed=1
  fi
}
refused() {  # refused WHAT LINE: building the layer check fails, printing LINE
  if "$cmake" --build "$build" --target layer_check >"$scratch/out.log" 2>&1; then
    echo "layers: $1: the build passed"
    failed=1
  elif ! grep -qxF "$2" "$scratch/out.log"; then
    cat "$scratch/out.log"
    echo "layers: $1: the build failed without the line: $2"
    failed=1
  fi
}
check "the tree as it is"

# FILE, the line added to it, and the line the build must print.
cases=(
  "container/charset.h" '#include "extraction/tree_export.h"'
  "layer check: container/charset.h (container) includes extraction/tree_export.h (extraction), a higher layer"
  "browser/messages.cpp" '#include "viewer/quill_vw.h"'
  "layer check: browser/messages.cpp (catalogue) includes viewer/quill_vw.h (gui), a higher layer"
  "extraction/options.h" '  #  include "browser/zip_extract.h"'
  "layer check: extraction/options.h (extraction) includes browser/zip_extract.h (zip), a higher layer"
  "mount/mount_tree.cpp" '#include "extraction/zip_export.h"'
  "layer check: mount/mount_tree.cpp (mount) includes extraction/zip_export.h (zip), a layer beside it that it does not link"
  "viewer/view_data.cpp" '#include <QString>'
  "layer check: viewer/view_data.cpp (viewer) includes <QString>, a Qt header outside the windows"
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  file=${cases[i]} line=${cases[i + 1]} want=${cases[i + 2]}
  cp "$tree/$file" "$scratch/saved"
  printf '%s\n' "$line" >>"$tree/$file"
  refused "$file with $line" "$want"
  cp "$scratch/saved" "$tree/$file"
  check "$file restored"
done

# A new file of a folder holding two layers must be placed in one.
printf 'namespace ondrel {}\n' >"$tree/browser/stray.cpp"
refused "browser/stray.cpp in no layer" \
  "layer check: browser/stray.cpp is in no layer: list it in one of the ondrel_layer() calls of CMakeLists.txt"
rm "$tree/browser/stray.cpp"
"$cmake" "$build" >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; failed=1; }
check "browser/stray.cpp removed"
exit "$failed"
