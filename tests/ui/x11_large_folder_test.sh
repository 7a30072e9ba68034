#!/usr/bin/env bash
# A big folder in the real window: List loads a list of N names through the
# open-file dialog, Rename renames all N files, and the folder is checked.
# Usage: x11_large_folder_test.sh ZENTARO [N]. Prints the time each step took.
set -euo pipefail
program="$1"
count="${2:-20000}"
source "$(dirname "$0")/x11_session.sh"
now() { date +%s%N; }
since() { local ms=$((($(now) - $1) / 1000000)); printf '%d.%03d' $((ms / 1000)) $((ms % 1000)); }

x11_start 1280x1024

mkdir "$work/photos"
( cd "$work/photos" && seq -f "IMG_%07g.JPG" 1 "$count" | xargs touch )
seq -f "holiday %07g" 1 "$count" > "$work/names.txt"
cd "$work/photos"
start=$(now)
start_program -t 300 "$program"
[ -n "$window" ] || { echo "FAIL: the main window did not appear"; cat "$work/log"; exit 1; }
echo "main window with $count files: $(since "$start") s"

# List: the open-file dialog starts with its file-name field focused.
xdotool mousemove --window "$window" 72 220 click 1
dialog=""
for _ in $(seq 100); do
  dialog="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -v "^$window$" | head -n 1 || true)"
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || { echo "FAIL: the open-file dialog did not appear"; exit 1; }
sleep 0.5
xdotool type --delay 5 "$work/names.txt"
dialog_open() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qv "^$window$"; }
start=$(now)
# The first Return may only take the completion the field offers.
for _ in 1 2 3; do
  sleep 0.5
  dialog_open || break
  xdotool key Return
done
for _ in $(seq 300); do
  dialog_open || break
  sleep 0.1
done
dialog_open && { echo "FAIL: the open-file dialog did not close"; exit 1; }
echo "list of $count names chosen and loaded: $(since "$start") s (with up to 1.5 s of waiting)"


start=$(now)
xdotool mousemove --window "$window" 164 268 click 1
renamed=0
for _ in $(seq 600); do
  renamed="$(ls | grep -c '^holiday ' || true)"
  [ "$renamed" -eq "$count" ] && break
  sleep 0.1
done
echo "renamed $renamed of $count files: $(since "$start") s"
[ "$renamed" -eq "$count" ] || { echo "FAIL: not every file was renamed"; exit 1; }
[ "$(ls | wc -l)" -eq "$count" ] || { echo "FAIL: the folder holds other files"; exit 1; }
[ -f "holiday $(printf %07d "$count").JPG" ] || { echo "FAIL: the last row was misnamed"; exit 1; }
# The window must still answer: Esc ends the program.
sleep 1
xdotool mousemove --window "$window" 60 60 click 1 key Escape
wait_for_exit "$app" 100 || { echo "FAIL: the program no longer answers"; exit 1; }
app=""
echo "PASS: $count files renamed from a loaded list in a real window"
