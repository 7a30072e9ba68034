#!/usr/bin/env bash
# Drags a word within the names pane of the real program under Xvfb, as a
# user does with the mouse (X's own drag and drop), and checks by a run that
# it moved. Usage: x11_drag_test.sh ZENTARO
set -euo pipefail
program="$1"
source "$(dirname "$0")/../x11_session.sh"
x11_start

mkdir "$work/photos"
echo one >"$work/photos/IMG_1.JPG"
echo two >"$work/photos/IMG_2.JPG"
cd "$work/photos"
start_program "$program"
[ -n "$window" ] || { echo "FAIL: the main window did not appear"; cat "$work/log"; exit 1; }

xdotool mousemove --window "$window" 60 60 click 1
sleep 0.3
xdotool type --delay 5 "aaaaaaaa-bb"
xdotool key Return
xdotool type --delay 5 "cc"
sleep 0.3
# A double-click selects the word "aaaaaaaa" on the first line; pressed
# again inside it and moved, it is dragged past the end of the second.
xdotool mousemove --window "$window" 20 8 click --repeat 2 --delay 80 1
sleep 0.6
xdotool mousemove --window "$window" 20 8 mousedown 1
for step in "26 10" "32 14" "40 18" "60 22" "100 24"; do
  xdotool mousemove --window "$window" $step
  sleep 0.05
done
# The drop comes only to a drag that has begun: a busy machine may take its
# time to start one.
sleep 1
xdotool mouseup 1
sleep 0.5
xdotool mousemove --window "$window" 164 268 click 1

if ! wait_for_folder "$(printf '%s\n' -bb.JPG ccaaaaaaaa.JPG)"; then
  echo "FAIL: after the drag the folder holds:"; echo "$actual"; cat "$work/log"; exit 1
fi
echo "PASS: a word dragged within the names pane moved"
