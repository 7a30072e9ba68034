#!/usr/bin/env bash
# A folder on the command line, as a file manager's "Open with" passes it:
# the program lists it; a path that names nothing gives the error box and the
# start folder is listed. Usage: x11_open_folder_test.sh ZENTARO
set -euo pipefail
program="$1"
source "$(dirname "$0")/x11_session.sh"
x11_start

mkdir "$work/start" "$work/photos"
touch "$work/photos/IMG_1.JPG"
cd "$work/start"
# The current folder is the one listed; the kernel shows it for the process.
listed() { readlink "/proc/$app/cwd"; }

start_program "$program" "$work/photos"
[ -n "$window" ] || { echo "FAIL: the main window did not appear"; cat "$work/log"; exit 1; }
[ "$(listed)" = "$work/photos" ] || { echo "FAIL: lists $(listed), not the folder given"; exit 1; }
kill "$app"; wait "$app" 2>/dev/null || true

"$program" "$work/no such folder" >"$work/log" 2>&1 &
app=$!
# The error box comes first, with the program's title; the main window follows its OK.
box="$(wait_for_window '^Zentaro$')"
[ -n "$box" ] || { echo "FAIL: no error box appeared"; cat "$work/log"; exit 1; }
[ "$(xdotool search --onlyvisible --name '^Zentaro$' | wc -l)" -eq 1 ] ||
  { echo "FAIL: the main window opened before the error box was answered"; exit 1; }
xdotool mousemove --window "$box" 10 10 click 1 key Return
window=""
for i in $(seq 100); do
  window="$(xdotool search --onlyvisible --name '^Zentaro$' 2>/dev/null | grep -v "^$box$" | head -n 1 || true)"
  [ -n "$window" ] && break
  # Without a window manager a key can reach the box before it has the
  # focus, and be lost: answer it again while it is still shown.
  if [ $((i % 20)) = 0 ] && xdotool search --onlyvisible --name '^Zentaro$' 2>/dev/null | grep -qx "$box"; then
    xdotool mousemove --window "$box" 10 10 click 1 key Return 2>/dev/null || true
  fi
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: the main window did not follow the error box"; exit 1; }
[ "$(listed)" = "$work/start" ] || { echo "FAIL: lists $(listed), not the start folder"; exit 1; }
echo "PASS: a folder given is listed; a path that names nothing is reported and the start folder listed"
