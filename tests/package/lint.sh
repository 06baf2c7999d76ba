#!/usr/bin/env bash
# The package holds what a desktop installation needs, carries one version
# everywhere, and its desktop file, metainfo and itself pass the validators.
set -euo pipefail
deb=$(realpath "$1") version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
cd "$work/root"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

id=com.wendmoor.tidelark
expected=(usr/bin/tidelark usr/bin/tidelark-cli
  "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  usr/share/man/man1/tidelark.1.gz usr/share/man/man1/tidelark-cli.1.gz
  usr/share/bash-completion/completions/tidelark-cli
  usr/share/doc/tidelark/copyright usr/share/doc/tidelark/changelog.gz)
for size in 16 22 24 32 48 64 128 256 512; do
  icon="usr/share/icons/hicolor/${size}x$size/apps/$id.png"
  expected+=("$icon")
  [ -f "$icon" ] && file "$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is missing or not $size px"
done
for file in "${expected[@]}"; do
  [ -f "$file" ] || fail "not in the package: /$file"
done
[ ! -e usr/bin/tidelark-devserver ] || fail "the dev server is in the package"

# One version: the package, the program and the metainfo's newest release.
[ "$(dpkg-deb -f "$deb" Package)" = tidelark ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
[ "$(basename "$deb")" = "tidelark_${version}_amd64.deb" ] || fail "file name $(basename "$deb")"
[ "$(usr/bin/tidelark --version)" = "tidelark $version" ] || fail "tidelark --version says $(usr/bin/tidelark --version)"
grep -q "<release version=\"$version\" date=\"[0-9-]*\">" "usr/share/metainfo/$id.metainfo.xml" || fail "metainfo release"
zcat usr/share/man/man1/tidelark.1.gz | grep -q "\"Tidelark $version\"" || fail "manual page version"

# Depends as dpkg-shlibdeps found them, plus the libraries opened on first use.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libheif1 libavformat59 libavcodec59 libswscale6; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "fonts-noto-cjk, libimage-exiftool-perl" ] || fail "Recommends"

desktop-file-validate "usr/share/applications/$id.desktop"
appstreamcli validate --no-net "usr/share/metainfo/$id.metainfo.xml"
# Errors fail; warnings and notes are printed for the reader.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "package checks passed: $(basename "$deb")"
