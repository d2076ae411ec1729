#!/usr/bin/env bash
# What cmake --install puts in place, and the MIME type and desktop entry as
# a desktop finds them: prefix.sh BUILD_DIR DEMO_CONTAINER
# Installs into a temporary prefix, builds the MIME and desktop databases
# there, and asks xdg-mime in a clean environment (no desktop session, so
# its generic way through shared-mime-info) with that prefix first, and
# GNOME's gio the same way.
set -euo pipefail
build=$1 demo=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/usr" >/dev/null
share=$tmp/usr/share
update-mime-database "$share/mime"
update-desktop-database "$share/applications"
desktop-file-validate "$share/applications/ondrel.desktop"
for size in 16 32 48 64 128 256; do
  for icon in apps/ondrel.png mimetypes/application-x-qxl-win.png mimetypes/application-x-ql-floppy.png \
    mimetypes/application-x-ql-microdrive.png; do
    [ -s "$share/icons/hicolor/${size}x$size/$icon" ] || { echo "missing icon ${size}x$size/$icon"; exit 1; }
  done
done

for page in ondrel ondrel-cli; do
  [ -s "$tmp/usr/share/man/man1/$page.1.gz" ] || { echo "missing man page $page(1)"; exit 1; }
done

mkdir -p "$tmp/home" "$tmp/files"
# bash-completion finds the completion there when ondrel-cli is first completed.
loaded=$(env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_DATA_DIRS="$share" bash -c \
  'source /usr/share/bash-completion/bash_completion; __load_completion ondrel-cli; complete -p ondrel-cli' 2>&1)
[ "$loaded" = "complete -F _ondrel_cli ondrel-cli" ] || { echo "bash-completion loads: $loaded"; exit 1; }
cp "$demo" "$tmp/files/demo.win"
cp "$demo" "$tmp/files/disk.img"
printf 'not a container\n' >"$tmp/files/notes.txt"
# A floppy image and a microdrive image by their first bytes alone.
{ printf 'QL5A'; head -c 4092 /dev/zero; } >"$tmp/files/floppy.img"
{ head -c 10 /dev/zero; printf '\377\377\377'; head -c 174917 /dev/zero; } >"$tmp/files/cartridge.mdv"
cp "$tmp/files/cartridge.mdv" "$tmp/files/cartridge.bin"
xdg() {
  env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config" \
    XDG_CONFIG_DIRS="$tmp/home/etc" XDG_DATA_DIRS="$share:/usr/share" xdg-mime "$@"
}
expect() {
  local want=$1 got
  shift
  got=$(xdg "$@")
  [ "$got" = "$want" ] || { echo "xdg-mime $*: '$got', not '$want'"; exit 1; }
}
expect application/x-qxl-win query filetype "$tmp/files/demo.win"
# By its first bytes, though the system's globs call *.img a raw disk image.
expect application/x-qxl-win query filetype "$tmp/files/disk.img"
expect text/plain query filetype "$tmp/files/notes.txt"
expect application/x-ql-floppy query filetype "$tmp/files/floppy.img"
expect application/x-ql-microdrive query filetype "$tmp/files/cartridge.mdv"
expect application/x-ql-microdrive query filetype "$tmp/files/cartridge.bin"
for type in application/x-qxl-win application/x-ql-floppy application/x-ql-microdrive; do
  expect ondrel.desktop query default "$type"
done

# GNOME's gio (and so its Files) takes a name's glob before the content when
# one glob matches: disk.img (and floppy.img) stay raw disk images there; a
# container named *.win, or with no extension at all, is found by its bytes.
cp "$demo" "$tmp/files/disk"
gio_type() {
  env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_DATA_DIRS="$share:/usr/share" \
    gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
for want in "application/x-qxl-win demo.win" "application/x-qxl-win disk" "application/x-raw-disk-image disk.img" \
  "application/x-ql-microdrive cartridge.mdv" "text/plain notes.txt"; do
  got=$(gio_type "$tmp/files/${want#* }")
  [ "$got" = "${want%% *}" ] || { echo "gio info ${want#* }: '$got', not '${want%% *}'"; exit 1; }
done
