#!/usr/bin/env bash
# Runs the real program under Xvfb as a user would: types names into the left
# pane, clicks Rename, and checks the folder; then numbers the names and
# renames again by keys alone. Usage: x11_rename_test.sh ZENTARO [FILES]
set -euo pipefail
program="$1"
count="${2:-3}"
source "$(dirname "$0")/x11_session.sh"
x11_start

mkdir "$work/photos"
for i in $(seq -w 1 "$count"); do echo "photo $i" > "$work/photos/IMG_$i.JPG"; done
cd "$work/photos"
start_program "$program"
[ -n "$window" ] || { echo "FAIL: the main window did not appear"; cat "$work/log"; exit 1; }

# Click into the name editor, type one name per file, then press Rename.
xdotool mousemove --window "$window" 60 60 click 1
sleep 0.3
for i in $(seq 1 "$count"); do
  xdotool type --delay 5 "holiday $i"
  [ "$i" -lt "$count" ] && xdotool key Return
done
sleep 0.3
xdotool mousemove --window "$window" 164 268 click 1

if ! wait_for_folder "$(for i in $(seq 1 "$count"); do echo "holiday $i.JPG"; done | sort)"; then
  echo "FAIL: the folder holds:"; echo "$actual"; exit 1
fi
for i in $(seq 1 "$count"); do
  grep -qx "photo $(printf "%0${#count}d" "$i")" "holiday $i.JPG" || { echo "FAIL: content of holiday $i"; exit 1; }
done

# F1 shows the About window; Enter closes it and the program goes on.
xdotool mousemove --window "$window" 60 60 click 1
xdotool key F1
about="$(wait_for_window '^About Zentaro$' 50)"
[ -n "$about" ] || { echo "FAIL: F1 did not show the About window"; exit 1; }
xdotool mousemove --window "$about" 100 100 click 1
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^About Zentaro$' >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --onlyvisible --name '^About Zentaro$' >/dev/null 2>&1; then
  echo "FAIL: Enter did not close the About window"; exit 1
fi
kill -0 "$app" 2>/dev/null || { echo "FAIL: closing the About window ended the program"; exit 1; }

# The same by keys alone, through the panes' menus (Shift+F10, then each
# entry's letter): the files in reverse order, the names numbered, Rename.
# The rows' contents once reversed (the window orders these names as C does).
mapfile -t reversed < <(ls | LC_ALL=C sort -r | while IFS= read -r file; do cat "$file"; done)
xdotool mousemove --window "$window" 60 60 click 1  # the focus in the names; keys from here
sleep 0.3
menu_key() { xdotool key shift+F10; sleep 0.3; for letter in "$@"; do xdotool key "$letter"; sleep 0.3; done; }
xdotool key shift+Tab  # to the files
menu_key Cyrillic_pe Cyrillic_o  # Порядок, в обратном порядке
xdotool key Tab  # back to the names
menu_key Cyrillic_em  # Пронумеровать…
[ -n "$(wait_for_window '^Пронумеровать$' 50)" ] || { echo "FAIL: the menu did not open the numbering"; exit 1; }
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Пронумеровать$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool key Tab Tab Tab space  # from the names to Rename
# The numbers are as wide as the count's, as the photos' are.
if ! wait_for_folder "$(seq -w 1 "$count" | sed 's/$/.JPG/' | sort)"; then
  echo "FAIL: by keys, the folder holds:"; echo "$actual"; exit 1
fi
for i in $(seq 1 "$count"); do
  name="$(printf "%0${#count}d" "$i").JPG"
  photo="${reversed[i - 1]}"
  grep -qx "$photo" "$name" || { echo "FAIL: by keys, $name is not $photo"; exit 1; }
done

# Esc ends the program.
xdotool mousemove --window "$window" 60 60 click 1
xdotool key Escape
wait_for_exit "$app" || { echo "FAIL: Esc did not end the program"; exit 1; }
app=""
echo "PASS: renamed $count files in a real window, by mouse and by keys"
