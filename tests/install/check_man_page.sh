#!/usr/bin/env bash
# Formats the man page as man(1) does and fails on any warning groff gives
# (unknown macros, lines that cannot be broken, bad escapes).
# Usage: check_man_page.sh PAGE
set -euo pipefail
page="$1"
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 "${MAN:-man}" --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
if [ -n "$warnings" ]; then
  echo "FAIL: $page:"; echo "$warnings"; exit 1
fi
LC_ALL=C.UTF-8 MANWIDTH=80 "${MAN:-man}" -E UTF-8 -l "$page" 2>/dev/null | grep -q 'zentaro \[FOLDER\]' ||
  { echo "FAIL: $page does not show its synopsis"; exit 1; }
echo "PASS: $page formats without warnings"
