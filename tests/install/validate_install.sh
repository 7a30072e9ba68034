#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs:
# the program, a valid desktop entry, valid AppStream metadata, the icons,
# the man page and the documents. The tools come from CMake's search (by name
# when run by hand).
# Usage: validate_install.sh BUILD_DIR
set -euo pipefail
build="$1"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null
id=org.zentaro.Zentaro
test -x "$stage/usr/bin/zentaro" || { echo "FAIL: no bin/zentaro"; exit 1; }
"${DESKTOP_FILE_VALIDATE:-desktop-file-validate}" "$stage/usr/share/applications/$id.desktop"
"${APPSTREAMCLI:-appstreamcli}" validate --no-net --pedantic "$stage/usr/share/metainfo/$id.metainfo.xml"
for size in 16 32 48 64 128; do
  icon="$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ "$("${IDENTIFY:-identify}" -format '%wx%h' "$icon")" = "${size}x${size}" ] || { echo "FAIL: $icon"; exit 1; }
done
test -s "$stage/usr/share/icons/hicolor/scalable/apps/$id.svg" || { echo "FAIL: no SVG icon"; exit 1; }
grep -qx "Icon=$id" "$stage/usr/share/applications/$id.desktop"
# What a Debian package carries beside the program: the man page compressed,
# the licence in the machine-readable format, the README.
gzip -t "$stage/usr/share/man/man1/zentaro.1.gz" || { echo "FAIL: no compressed man page"; exit 1; }
grep -q '^License: Expat' "$stage/usr/share/doc/zentaro/copyright" || { echo "FAIL: copyright"; exit 1; }
test -s "$stage/usr/share/doc/zentaro/README.md" || { echo "FAIL: no README"; exit 1; }
bash -n "$stage/usr/share/bash-completion/completions/zentaro" || { echo "FAIL: no bash completion"; exit 1; }
echo "PASS: installed files are valid"
