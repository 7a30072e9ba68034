#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs:
# the program, a valid desktop entry, valid AppStream metadata, the icons.
# Usage: validate_install.sh BUILD_DIR
set -euo pipefail
build="$1"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null
id=org.zentaro.Zentaro
test -x "$stage/usr/bin/zentaro" || { echo "FAIL: no bin/zentaro"; exit 1; }
desktop-file-validate "$stage/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic "$stage/usr/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 64 128; do
  icon="$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || { echo "FAIL: $icon"; exit 1; }
done
test -s "$stage/usr/share/icons/hicolor/scalable/apps/$id.svg" || { echo "FAIL: no SVG icon"; exit 1; }
grep -qx "Icon=$id" "$stage/usr/share/applications/$id.desktop"
echo "PASS: installed files are valid"
