#!/usr/bin/env bash
# check-deb.sh DEB_BUILD_DIR: the package that `make deb` made passes lintian without an error,
# names ffmpeg and the libraries the programs link as dependencies, holds what a desktop needs,
# and, unpacked into a scratch root with `dpkg -x`, its flenmark-cli runs and tells its version.
set -euo pipefail
build=$1
shopt -s nullglob
debs=("$build"/flenmark_*.deb)
[ "${#debs[@]}" -eq 1 ] || { echo "check-deb: expected one flenmark_*.deb in $build, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}
root=$(mktemp -d /tmp/flenmark_deb.XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "check-deb: $deb: $*"
  exit 1
}

# lintian: errors fail; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$root.lintian" || {
  rm -f "$root.lintian"
  fail "lintian reports errors (above)"
}
rm -f "$root.lintian"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in ffmpeg libc6 'libqt6widgets6' 'libcanberra0'; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends does not name $dep: $depends"
done

dpkg -x "$deb" "$root"
id=org.example.flenmark
for f in usr/bin/flenmark usr/bin/flenmark-cli usr/share/applications/$id.desktop \
  usr/share/metainfo/$id.metainfo.xml usr/share/icons/hicolor/scalable/apps/$id.svg \
  usr/share/icons/hicolor/48x48/apps/$id.png usr/share/man/man1/flenmark-cli.1.gz \
  usr/share/man/man1/flenmark.1.gz usr/share/flenmark/done.wav usr/share/doc/flenmark/copyright; do
  [ -f "$root/$f" ] || fail "does not hold /$f"
done
outside=$(find "$root" -mindepth 1 -not -path "$root/usr" -not -path "$root/usr/*")
[ -z "$outside" ] || fail "installs outside /usr: $outside"

# The manual page is the program's own help.
man_text=$(zcat "$root/usr/share/man/man1/flenmark-cli.1.gz")
grep -q -- 'list\\-formats' <<<"$man_text" ||
  fail "the manual page of flenmark-cli does not list --list-formats"

version=$(dpkg-deb -f "$deb" Version)
said=$("$root/usr/bin/flenmark-cli" --version)
[ "$said" = "flenmark-cli ${version%-*}" ] || fail "flenmark-cli --version says '$said', the package is $version"
echo "check-deb: $(basename "$deb"): lintian has no error; Depends: $depends; $said"
