#!/usr/bin/env bash
# Reads the names pane as a screen reader does: the real program under Xvfb
# with a session bus of its own; names typed into the pane with xdotool must
# come back through AT-SPI (pyatspi), with text-changed events on the way,
# and once Rename is pressed, each file row must read as renamed.
# Skips (77) with its reason where the buses cannot start.
# Usage: x11_accessibility_test.sh ZENTARO
set -euo pipefail
program="$1"

# pyatspi is the distribution's package: its own Python has it, which may not
# be the first python3 on the PATH.
python=""
for candidate in "${PYTHON3:-python3}" /usr/bin/python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then python="$candidate"; break; fi
done
[ -n "$python" ] || { echo "SKIPPED: pyatspi is not installed (python3-pyatspi)"; exit 77; }

if [ -z "${ZENTARO_A11Y_MARK:-}" ]; then
  # A session bus of our own, so that nothing of the caller's desktop answers.
  # The run inside removes the mark: a mark left means the bus never started.
  mark="$(mktemp)"
  status=0
  ZENTARO_A11Y_MARK="$mark" "${DBUS_RUN_SESSION:-dbus-run-session}" -- "$0" "$@" || status=$?
  if [ -e "$mark" ]; then
    rm -f "$mark"
    echo "SKIPPED: dbus-run-session could not start a session bus"; exit 77
  fi
  exit "$status"
fi
rm -f "$ZENTARO_A11Y_MARK"
dbus_send() { command "${DBUS_SEND:-dbus-send}" "$@"; }

# The accessibility bus, started through the session bus as a desktop starts it.
if ! dbus_send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1; then
  echo "SKIPPED: the accessibility bus (at-spi2-core) cannot start"; exit 77
fi
dbus_send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true

source "$(dirname "$0")/../x11_session.sh"
x11_start

mkdir "$work/photos"
for i in 1 2; do echo "photo $i" > "$work/photos/IMG_$i.JPG"; done
cd "$work/photos"
start_program env QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program"
[ -n "$window" ] || { echo "FAIL: the main window did not appear"; cat "$work/log"; exit 1; }
xdotool mousemove --window "$window" 60 60 click 1
sleep 0.3

XDOTOOL_PROGRAM="$(command -v "${XDOTOOL:-xdotool}")" WINDOW="$window" "$python" - <<'PY'
import os, subprocess, sys, time
import pyatspi
from gi.repository import GLib

pane_name = "Список новых имён"

def find_pane():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        found = pyatspi.findDescendant(app, lambda o: o is not None and o.name == pane_name)
        if found is not None:
            return found
    return None

pane = None
for _ in range(100):
    pane = find_pane()
    if pane is not None:
        break
    time.sleep(0.1)
if pane is None:
    print("FAIL: no accessible object named", pane_name)
    sys.exit(1)
if pane.getRole() != pyatspi.ROLE_TEXT:
    print("FAIL: the pane's role is", pane.getRoleName())
    sys.exit(1)

inserted = []
def on_insert(event):
    if event.source == pane:
        inserted.append(event.any_data)
pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")

def type_names():
    xdotool = os.environ["XDOTOOL_PROGRAM"]
    subprocess.run([xdotool, "type", "--delay", "20", "Gory 01"], check=True)
    subprocess.run([xdotool, "key", "Return"], check=True)
    subprocess.run([xdotool, "type", "--delay", "20", "More"], check=True)
    GLib.timeout_add(1500, pyatspi.Registry.stop)
    return False
GLib.timeout_add(300, type_names)
pyatspi.Registry.start()

text = pane.queryText()
content = text.getText(0, -1)
expected = "Gory 01\nMore"
if content != expected:
    print("FAIL: the pane reads %r, not %r" % (content, expected))
    sys.exit(1)
if text.caretOffset != len(expected):
    print("FAIL: the caret is at", text.caretOffset)
    sys.exit(1)
if "".join(inserted) != expected:
    print("FAIL: insert events said %r" % "".join(inserted))
    sys.exit(1)
line, start, end = text.getTextAtOffset(9, pyatspi.TEXT_BOUNDARY_LINE_START)
if line != "More":
    print("FAIL: the line at offset 9 reads %r" % line)
    sys.exit(1)
print("OK: the pane reads %r through AT-SPI" % content)

# The find and replace dialog: its fields named by their labels, and what the
# search found told through the field being typed in.
xdotool = os.environ["XDOTOOL_PROGRAM"]
subprocess.run([xdotool, "key", "ctrl+h"], check=True)
app = pane.getApplication()
def find_named(name, role):
    return pyatspi.findDescendant(
        app, lambda o: o is not None and o.name == name and o.getRole() == role)
fields = {}
for _ in range(100):
    fields = {name: find_named(name, pyatspi.ROLE_TEXT) for name in ("Найти", "Заменить на")}
    if all(fields.values()):
        break
    time.sleep(0.1)
for name, field in fields.items():
    if field is None:
        print("FAIL: no text field named %r" % name)
        sys.exit(1)
    labels = [target.name for relation in field.getRelationSet()
              if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]
    if name + ":" not in labels:
        print("FAIL: the field %r is labelled by %r" % (name, labels))
        sys.exit(1)

heard = []
def on_description(event):
    # Qt sends the object, not the words: they are read from it.
    if event.source == fields["Найти"]:
        heard.append(event.source.description)
pyatspi.Registry.registerEventListener(on_description, "object:property-change:accessible-description")
def search():
    fields["Найти"].queryEditableText().setTextContents("zz")
    button = find_named("Найти далее", pyatspi.ROLE_PUSH_BUTTON)
    button.queryAction().doAction(0)
    GLib.timeout_add(1500, pyatspi.Registry.stop)
    return False
GLib.timeout_add(300, search)
pyatspi.Registry.start()
if "Не найдено" not in heard or fields["Найти"].description != "Не найдено":
    print("FAIL: the search's status was told as %r, the field describes %r"
          % (heard, fields["Найти"].description))
    sys.exit(1)
print("OK: the find dialog's fields are named and its status is told")

# Renamed, each row of the file list reads as renamed, and from which name.
subprocess.run([xdotool, "key", "Escape"], check=True)
time.sleep(0.3)
subprocess.run([xdotool, "mousemove", "--window", os.environ["WINDOW"], "160", "268", "click", "1"],
               check=True)
expected_rows = {"Gory 01.JPG": "IMG_1.JPG", "More.JPG": "IMG_2.JPG"}
def plain(text):
    return text.replace("\u2068", "").replace("\u2069", "")
def rows_read():
    files = None
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None:
            files = files or pyatspi.findDescendant(
                app, lambda o: o is not None and o.name == "Файлы папки")
    if files is None:
        return {}
    found = {}
    for i in range(files.childCount):
        row = files.getChildAtIndex(i)
        if row is not None:
            found[plain(row.name)] = plain(row.description)
    return found
rows = {}
for _ in range(100):
    rows = rows_read()
    if all(rows.get(new) == "переименован из " + old for new, old in expected_rows.items()):
        break
    time.sleep(0.1)
else:
    print("FAIL: after the run the file rows read %r" % rows)
    sys.exit(1)
print("OK: after the run the rows read %r" % rows)
PY

# Back in the window, Esc ends the program.
xdotool mousemove --window "$window" 60 60 click 1
xdotool key Escape
wait_for_exit "$app" || { echo "FAIL: Esc did not end the program"; exit 1; }
