#!/usr/bin/env bash
# The answers that need no window come without a display: --help and
# --version print and exit 0, a wrong command line says why and exits 2.
# Usage: command_line_test.sh ZENTARO VERSION
set -euo pipefail
program="$1"
version="$2"
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }

out="$(run --help)" || { echo "FAIL: --help exited with $?"; exit 1; }
grep -q '^Использование: zentaro \[ПАПКА\]$' <<<"$out" || { echo "FAIL: --help printed:"; echo "$out"; exit 1; }
out="$(run --version)" || { echo "FAIL: --version exited with $?"; exit 1; }
[ "$out" = "zentaro $version" ] || { echo "FAIL: --version printed: $out"; exit 1; }
status=0
err="$(run --no-such-option 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 2 ] || { echo "FAIL: an unknown option exited with $status"; exit 1; }
grep -qF "неизвестный параметр $(printf '\342\201\250')--no-such-option" <<<"$err" || { echo "FAIL: the error said: $err"; exit 1; }
echo "PASS: --help, --version and a wrong option answered without a display"
