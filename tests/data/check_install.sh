#!/usr/bin/env bash
# check_install.sh BUILD_DIR: installs the build into a staging folder (DESTDIR) with the
# default prefix and checks what a desktop needs: the programs, the desktop entry, the icons,
# the metainfo, the chime and the manual pages, and that the entry offers Flenmark for video
# and audio files.
set -euo pipefail
build=$1
id=org.example.flenmark
stage=$(mktemp -d /tmp/flenmark_install.XXXXXX)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" --prefix /usr/local >"$stage.log" 2>&1 ||
  { cat "$stage.log"; rm -f "$stage.log"; exit 1; }
rm -f "$stage.log"
prefix=$stage/usr/local

missing=0
expect() {
  if [ ! -f "$prefix/$1" ]; then
    echo "missing: PREFIX/$1"
    missing=1
  fi
}
expect bin/flenmark-cli
if [ -e "$build/bin/flenmark" ]; then expect bin/flenmark; fi
expect share/applications/$id.desktop
expect share/metainfo/$id.metainfo.xml
expect share/icons/hicolor/scalable/apps/$id.svg
expect share/flenmark/done.wav  # PREFIX/bin/../share/flenmark: where the program looks
expect share/man/man1/flenmark.1.gz
if command -v help2man >/dev/null 2>&1; then expect share/man/man1/flenmark-cli.1.gz; fi
for size in 16 22 24 32 48 64 128 256; do
  expect share/icons/hicolor/${size}x${size}/apps/$id.png
done
[ "$missing" -eq 0 ] || exit 1
[ -x "$prefix/bin/flenmark-cli" ] || { echo "flenmark-cli is not executable"; exit 1; }

# Nothing lands outside the prefix.
outside=$(find "$stage" -mindepth 1 -not -path "$stage/usr" -not -path "$stage/usr/local*")
[ -z "$outside" ] || { echo "installed outside PREFIX: $outside"; exit 1; }

# "Open with": the MIME cache built from the installed entry lists Flenmark for a video and an
# audio type.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$prefix/share/applications"
  for type in video/mp4 video/x-matroska audio/mpeg audio/flac; do
    if ! grep -q "^$type=.*$id.desktop" "$prefix/share/applications/mimeinfo.cache"; then
      echo "the MIME cache does not offer Flenmark for $type"
      exit 1
    fi
  done
  # and a desktop that knows only this prefix opens an MP4 file with Flenmark
  if command -v xdg-mime >/dev/null 2>&1; then
    chosen=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION \
      XDG_DATA_HOME="$stage/none" XDG_CONFIG_HOME="$stage/none" \
      XDG_DATA_DIRS="$prefix/share" xdg-mime query default video/mp4)
    if [ "$chosen" != "$id.desktop" ]; then
      echo "xdg-mime opens video/mp4 with '$chosen', not $id.desktop"
      exit 1
    fi
  fi
else
  echo "note: update-desktop-database is missing; the MIME cache was not checked"
fi
echo "install layout: $(find "$prefix" -type f | wc -l) files under PREFIX, all in place"
