#!/usr/bin/env bash
# The modes without a window, through the real program with no display and
# no Qt platform: the plan, the run, standard input, JSON lines, a selection
# of files, Ctrl+C and every exit status.
# Usage: without_display_test.sh ZENTARO
set -uo pipefail
program="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The runs' journal, apart from the user's.
export XDG_STATE_HOME="$scratch/state"
failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 "$program" "$@"; }
# Runs the program, keeping its output, errors and status.
capture() {
  local status=0
  run "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  echo "$status" >"$scratch/status"
}
status() { cat "$scratch/status"; }
# Every entry below the folder with its size, time and contents.
state() { (cd "$1" && find . -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort); }
# A name as the program shows it: isolated by U+2068 … U+2069.
fsi="$(printf '\342\201\250')"
pdi="$(printf '\342\201\251')"
i() { printf '%s%s%s' "$fsi" "$1" "$pdi"; }
# Output without the isolating marks, for the checks of pairing alone.
plain() { sed "s/$fsi//g; s/$pdi//g" "$@"; }
# A fresh folder holding the given files, each with its own name as contents.
folder() {
  local dir="$scratch/$1"
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  for file in "$@"; do printf '%s' "$file" >"$dir/$file"; done
  echo "$dir"
}

# One row of every fate, then a file left without a name.
plan_folder() { folder photos a.jpg b.jpg c.jpg d.jpg e.jpg f.jpg g.jpg h.jpg z.jpg; }
printf 'x\nz\nd\nw\nx\nf\n../up\nbad\tname\n' >"$scratch/list.txt"
expected_plan="$(i a.jpg) → $(i x.jpg)
$(i b.jpg): имя уже занято
$(i c.jpg): имя уже занято
$(i d.jpg) → $(i w.jpg)
$(i e.jpg): имя повторяется
$(i f.jpg): имя не меняется
$(i g.jpg): вне папки
$(i h.jpg): недопустимое имя
"'Будет переименовано: 2 из 8; останутся как есть: 6 (вне папки: 1, имя не меняется: 1, имя повторяется: 1, имя уже занято: 2, недопустимое имя: 1); файлов без нового имени: 1'

case_name="dry run/changes nothing and says why rows stay"
dir="$(plan_folder)"
before="$(state "$dir")"
capture --names "$scratch/list.txt" "$dir"
[ "$(status)" = 1 ] || fail "status $(status)"
[ "$(cat "$scratch/out")" = "$expected_plan" ] || fail "printed:"$'\n'"$(cat "$scratch/out")"
[ ! -s "$scratch/err" ] || fail "errors: $(cat "$scratch/err")"
[ "$(state "$dir")" = "$before" ] || fail "the folder changed"

case_name="dry run/JSON lines parse and give the same reasons"
capture --json --names "$scratch/list.txt" "$dir"
[ "$(status)" = 1 ] || fail "status $(status)"
python3 - "$scratch/out" "$expected_plan" <<'PY' || fail "JSON lines do not match the plan"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
objects = [json.loads(line) for line in lines]
rows, summary = objects[:-1], objects[-1]
expected = sys.argv[2].splitlines()[:-1]
assert len(rows) == len(expected), (rows, expected)
for row, text in zip(rows, expected):
    assert row["kind"] == "row"
    shown = "\u2068" + row["old"] + "\u2069" + (
        " → \u2068" + row["new"] + "\u2069" if row["fate"] == "renamed" else ": " + row["reason"])
    assert shown == text, (shown, text)
assert summary["kind"] == "summary" and summary["status"] == 1, summary
assert (summary["files"], summary["rows"], summary["renamed"], summary["stayed"]) == (9, 8, 2, 6), summary
assert summary["reasons"] == {"taken_by_later": 2, "repeated": 1, "unchanged": 1,
                              "outside_folder": 1, "invalid": 1}, summary
PY

case_name="apply/renames as the plan said and reports it"
capture --apply --names "$scratch/list.txt" "$dir"
[ "$(status)" = 1 ] || fail "status $(status)"
[ "$(head -n 8 "$scratch/out")" = "$(head -n 8 <<<"$expected_plan")" ] || fail "printed:"$'\n'"$(cat "$scratch/out")"
tail -n 1 "$scratch/out" | grep -q '^Переименовано: 2 из 8; остались как есть: 6 ' || fail "summary: $(tail -n 1 "$scratch/out")"
[ "$(ls "$dir" | tr '\n' ' ')" = "b.jpg c.jpg e.jpg f.jpg g.jpg h.jpg w.jpg x.jpg z.jpg " ] || fail "the folder holds $(ls "$dir" | tr '\n' ' ')"
[ "$(cat "$dir/x.jpg")$(cat "$dir/w.jpg")" = "a.jpgd.jpg" ] || fail "contents went to the wrong names"

case_name="apply/JSON result"
dir="$(plan_folder)"
capture --apply --json --names "$scratch/list.txt" "$dir"
python3 - "$scratch/out" <<'PY' || fail "JSON result: $(cat "$scratch/out")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
results = [(o["old"], o["result"]) for o in objects[:-1]]
assert results[0] == ("a.jpg", "renamed") and results[3] == ("d.jpg", "renamed"), results
assert all(r == "stayed" for _, r in results[1:3] + results[4:]), results
assert objects[-1]["applied"] is True and objects[-1]["renamed"] == 2 and objects[-1]["status"] == 1
PY

case_name="undo/--apply then --undo restores names and contents exactly"
dir="$(folder undone a.jpg b.jpg c.jpg d.jpg e.jpg f.jpg g.jpg h.jpg z.jpg)"
before="$(state "$dir")"
capture --apply --names "$scratch/list.txt" "$dir"
[ "$(status)" = 1 ] || fail "apply status $(status)"
[ "$(state "$dir")" != "$before" ] || fail "the run changed nothing"
capture --undo "$dir"
[ "$(status)" = 0 ] || fail "status $(status): $(cat "$scratch/err")"
[ "$(cat "$scratch/out")" = "Возвращено прежних имён: 2 из 2" ] || fail "printed: $(cat "$scratch/out")"
[ "$(state "$dir" | grep -v '^\. ')" = "$(grep -v '^\. ' <<<"$before")" ] || fail "the folder is not as before"
capture --undo "$dir"
[ "$(status)" = 2 ] || fail "a run taken back is taken back again: status $(status)"

case_name="undo/JSON lines name each file that stays and why"
dir="$(folder undone-json a.jpg b.jpg c.jpg)"
printf 'x\ny\n' | run --apply --names - "$dir" >/dev/null
# Someone took a's old name meanwhile: that file stays at its new name.
printf 'other' >"$dir/a.jpg"
capture --json --undo "$dir"
[ "$(status)" = 1 ] || fail "status $(status): $(cat "$scratch/err")"
python3 - "$scratch/out" <<'PY' || fail "JSON: $(cat "$scratch/out")"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
rows, summary = objects[:-1], objects[-1]
assert [(r["line"], r["new"], r["old"], r["result"], r["reason"]) for r in rows] == [
    (1, "x.jpg", "a.jpg", "stayed", "прежнее имя занято")], rows
assert summary == {"kind": "summary", "taken_back": 1, "found_moved": 2, "problems": 1,
                   "interrupted": False, "status": 1}, summary
PY
[ "$(ls "$dir" | tr '\n' ' ')" = "a.jpg b.jpg c.jpg x.jpg " ] || fail "the folder holds $(ls "$dir" | tr '\n' ' ')"
[ "$(cat "$dir/a.jpg")" = other ] || fail "the newcomer at a.jpg was touched"

case_name="orders/natural and reverse choose the pairing"
dir="$(folder orders file10.txt file2.txt file1.txt)"
printf 'a\nb\nc\n' >"$scratch/three.txt"
capture --order natural --names "$scratch/three.txt" "$dir"
[ "$(plain "$scratch/out" | head -n 3)" = $'file1.txt → a.txt\nfile2.txt → b.txt\nfile10.txt → c.txt' ] || fail "natural: $(cat "$scratch/out")"
capture --order name --reverse --names "$scratch/three.txt" "$dir"
[ "$(plain "$scratch/out" | head -n 3)" = $'file2.txt → a.txt\nfile10.txt → b.txt\nfile1.txt → c.txt' ] || fail "reverse: $(cat "$scratch/out")"
touch -d '2020-01-01' "$dir/file2.txt"; touch -d '2021-01-01' "$dir/file10.txt"; touch -d '2022-01-01' "$dir/file1.txt"
capture --order modified --names "$scratch/three.txt" "$dir"
[ "$(plain "$scratch/out" | head -n 3)" = $'file2.txt → a.txt\nfile10.txt → b.txt\nfile1.txt → c.txt' ] || fail "modified: $(cat "$scratch/out")"

case_name="standard input/is the list, decoded like a list file"
dir="$(folder stdin b.txt a.txt)"
printf '\xef\xbb\xbfпервый\r\nвторой\r\n' | run --names - "$dir" >"$scratch/out" 2>"$scratch/err"
[ $? = 0 ] || fail "status"
[ "$(plain "$scratch/out")" = $'a.txt → первый.txt\nb.txt → второй.txt\nБудет переименовано: 2 из 2' ] || fail "printed: $(cat "$scratch/out")"
printf 'один\nдва\n' | iconv -f UTF-8 -t UTF-16 | run --apply --names - "$dir" >"$scratch/out" 2>"$scratch/err"
[ $? = 0 ] || fail "apply status"
[ "$(ls "$dir" | tr '\n' ' ')" = "два.txt один.txt " ] || fail "the folder holds $(ls "$dir" | tr '\n' ' ')"

case_name="selection/plans and renames only the files given"
dir="$(folder chosen a.jpg b.jpg c.jpg d.jpg e.jpg)"
before="$(state "$dir")"
printf 'x\ny\n' >"$scratch/two.txt"
capture --names "$scratch/two.txt" "$dir/d.jpg" "$dir/b.jpg"
[ "$(status)" = 0 ] || fail "status $(status)"
[ "$(plain "$scratch/out")" = $'b.jpg → x.jpg\nd.jpg → y.jpg\nБудет переименовано: 2 из 2' ] || fail "printed: $(cat "$scratch/out")"
[ "$(state "$dir")" = "$before" ] || fail "the dry run changed the folder"
(cd "$dir" && capture --apply --names "$scratch/two.txt" d.jpg ./b.jpg)
[ "$(status)" = 0 ] || fail "apply status $(status): $(cat "$scratch/err")"
[ "$(ls "$dir" | tr '\n' ' ')" = "a.jpg c.jpg e.jpg x.jpg y.jpg " ] || fail "the folder holds $(ls "$dir" | tr '\n' ' ')"

case_name="more names than files/every file renamed, status 1"
dir="$(folder extra a.jpg)"
printf 'x\ny\n' | run --apply --names - "$dir" >"$scratch/out" 2>"$scratch/err"
[ $? = 1 ] || fail "status"
grep -q 'Число строк превышает количество файлов (лишних строк: 1)' "$scratch/out" || fail "printed: $(cat "$scratch/out")"
[ "$(ls "$dir")" = "x.jpg" ] || fail "the folder holds $(ls "$dir")"

case_name="names that are not UTF-8/JSON keeps their bytes"
dir="$(folder bytes)"
printf 'x' >"$dir/$(printf 'caf\xe9.jpg')"
echo 'café' | run --json --names - "$dir" >"$scratch/out"
python3 - "$scratch/out" <<'PY' || fail "JSON: $(cat "$scratch/out")"
import base64, json, sys
row = json.loads(open(sys.argv[1], encoding="utf-8").readline())
assert base64.b64decode(row["old_bytes"]) == b"caf\xe9.jpg", row
assert row["old"] == "caf\ufffd.jpg" and "new_bytes" not in row and row["new"] == "café.jpg", row
PY

# Lists as the window reads them, and rows as the window tells them.
case_name="lists/one invalid byte keeps the list UTF-8 and refuses only its line"
dir="$(folder damaged IMG_1.JPG IMG_2.JPG IMG_3.JPG)"
printf 'Горы 1\nГоры 2\nМоре\xff\n' >"$scratch/damaged.txt"
capture --names "$scratch/damaged.txt" "$dir"
[ "$(status)" = 1 ] || fail "status $(status)"
[ "$(cat "$scratch/out")" = "$(i IMG_1.JPG) → $(i 'Горы 1.JPG')
$(i IMG_2.JPG) → $(i 'Горы 2.JPG')
$(i IMG_3.JPG): недопустимое имя ($(i 'Море⟨0xFF⟩.JPG'))
Будет переименовано: 2 из 3; останутся как есть: 1 (недопустимое имя: 1)" ] || fail "printed:"$'\n'"$(cat "$scratch/out")"
capture --apply --names "$scratch/damaged.txt" "$dir"
[ "$(status)" = 1 ] || fail "apply status $(status)"
[ "$(ls "$dir" | tr '\n' '|')" = "IMG_3.JPG|Горы 1.JPG|Горы 2.JPG|" ] || fail "the folder holds $(ls "$dir" | tr '\n' '|')"

case_name="lists/a Windows-1251 list still reads as Windows-1251"
dir="$(folder legacy a.txt b.txt)"
printf 'Съешь же ещё этих мягких французских булок, да выпей чаю\r\nШирокая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства\r\n' |
  iconv -f UTF-8 -t CP1251 >"$scratch/cp1251.txt"
capture --names "$scratch/cp1251.txt" "$dir"
[ "$(status)" = 0 ] || fail "status $(status)"
[ "$(plain "$scratch/out" | head -n 1)" = "a.txt → Съешь же ещё этих мягких французских булок, да выпей чаю.txt" ] || fail "printed: $(cat "$scratch/out")"

case_name="lists/a FIFO and a pipe read as standard input is"
dir="$(folder streams a.jpg b.jpg)"
mkfifo "$scratch/fifo"
(sleep 0.2; printf 'x\ny\n' >"$scratch/fifo") &
capture --names "$scratch/fifo" "$dir"
wait
[ "$(status)" = 0 ] || fail "FIFO: status $(status): $(cat "$scratch/err")"
[ "$(plain "$scratch/out" | head -n 2)" = $'a.jpg → x.jpg\nb.jpg → y.jpg' ] || fail "FIFO printed: $(cat "$scratch/out")"
capture --names <(printf 'p\nq\n') "$dir"
[ "$(status)" = 0 ] || fail "pipe: status $(status): $(cat "$scratch/err")"
[ "$(plain "$scratch/out" | head -n 2)" = $'a.jpg → p.jpg\nb.jpg → q.jpg' ] || fail "pipe printed: $(cat "$scratch/out")"

case_name="rows/an empty line, a blank and a dot make hidden files, and say so"
dir="$(folder hiding IMG_1.JPG IMG_2.JPG IMG_3.JPG IMG_4.JPG)"
printf 'a\n\n \n.\n' >"$scratch/hiding.txt"
capture --names "$scratch/hiding.txt" "$dir"
[ "$(status)" = 0 ] || fail "status $(status)"
[ "$(head -n 4 "$scratch/out")" = "$(i IMG_1.JPG) → $(i a.JPG)
$(i IMG_2.JPG) → $(i .JPG) (файл станет скрытым)
$(i IMG_3.JPG) → $(i ' .JPG')
$(i IMG_4.JPG) → $(i ..JPG) (файл станет скрытым)" ] || fail "printed:"$'\n'"$(cat "$scratch/out")"
capture --json --names "$scratch/hiding.txt" "$dir"
python3 - "$scratch/out" <<'PY' || fail "JSON: $(cat "$scratch/out")"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")][:-1]
assert [(r["new"], r["fate"], r.get("warning")) for r in rows] == [
    ("a.JPG", "renamed", None), (".JPG", "renamed", "hidden"), (" .JPG", "renamed", None),
    ("..JPG", "renamed", "hidden")], rows
PY
# As the window does: warned of, and renamed.
capture --apply --names "$scratch/hiding.txt" "$dir"
[ "$(status)" = 0 ] || fail "apply status $(status)"
grep -qF "$(i IMG_2.JPG) → $(i .JPG) (файл станет скрытым)" "$scratch/out" || fail "apply printed: $(cat "$scratch/out")"
[ -e "$dir/.JPG" ] && [ -e "$dir/..JPG" ] || fail "the folder holds $(ls -A "$dir" | tr '\n' '|')"

case_name="rows/a right-to-left override cannot reverse the line"
dir="$(folder rlo "$(printf 'rlo\342\200\256gpj.exe')")"
echo x | run --names - "$dir" >"$scratch/out"
[ "$(head -n 1 "$scratch/out")" = "$(i 'rlo⟨U+202E⟩gpj.exe') → $(i 'x.exe')" ] || fail "printed: $(head -n 1 "$scratch/out")"

# Output that cannot be written is an error, told once the work is done.
case_name="output/a full or closed standard output exits 2 after the work"
dir="$(folder full a.jpg b.jpg)"
while IFS='|' read -r label reason arguments; do
  case_name="output/$label"
  status=0
  eval "run $arguments" 2>"$scratch/err" || status=$?
  [ "$status" = 2 ] || fail "status $status"
  [ "$(wc -l <"$scratch/err")" = 1 ] && grep -qF "не удаётся записать вывод: $reason" "$scratch/err" || fail "said: $(cat "$scratch/err")"
done <<EOF_CASES
plan to a full device|No space left on device|--names "$scratch/two.txt" "$dir" >/dev/full
JSON to a full device|No space left on device|--json --names "$scratch/two.txt" "$dir" >/dev/full
plan to a closed output|Bad file descriptor|--names "$scratch/two.txt" "$dir" >&-
help to a full device|No space left on device|--help >/dev/full
EOF_CASES
case_name="output/the run is done and journaled though its report is lost"
capture_status=0
run --apply --names "$scratch/two.txt" "$dir" >&- 2>"$scratch/err" || capture_status=$?
[ "$capture_status" = 2 ] || fail "status $capture_status"
[ "$(ls "$dir" | tr '\n' ' ')" = "x.jpg y.jpg " ] || fail "the folder holds $(ls "$dir" | tr '\n' ' ')"
capture_status=0
run --undo "$dir" >/dev/full 2>"$scratch/err" || capture_status=$?
[ "$capture_status" = 2 ] || fail "undo to a full device: status $capture_status"
[ "$(ls "$dir" | tr '\n' ' ')" = "a.jpg b.jpg " ] || fail "undo: the folder holds $(ls "$dir" | tr '\n' ' ')"

case_name="Ctrl+C/before the first move renames nothing"
# Held while it reads its list from a FIFO, with Ctrl+C already armed.
dir="$(folder early a.jpg b.jpg c.jpg)"
before="$(state "$dir")"
mkfifo "$scratch/early.fifo"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 \
  "$program" --apply --names "$scratch/early.fifo" "$dir" >"$scratch/out" 2>"$scratch/err" &
pid=$!
exec 3>"$scratch/early.fifo"
kill -INT "$pid" 2>/dev/null
printf 'x\ny\nz\n' >&3
exec 3>&-
wait "$pid"
stopped=$?
[ "$stopped" = 1 ] || fail "status $stopped: $(cat "$scratch/err")"
[ "$(state "$dir")" = "$before" ] || fail "files were renamed"
tail -n 1 "$scratch/out" | grep -q "остановлено, не пройдено: 3" || fail "summary: $(tail -n 1 "$scratch/out")"
XDG_STATE_HOME="$scratch/state" find "$scratch/state" -name 'run-*' -newer "$scratch/early.fifo" | grep -q . &&
  fail "a run that moved nothing left a record"

case_name="two processes/an undo beside a run under way is refused, and takes it back after"
dir="$scratch/busy"
mkdir -p "$dir"
(cd "$dir" && seq -f 'f%06g.jpg' 1 20000 | xargs touch)
before="$(state "$dir")"
seq -f 'n%06g' 1 20000 >"$scratch/busy.txt"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 \
  "$program" --apply --names "$scratch/busy.txt" "$dir" >/dev/null 2>&1 &
pid=$!
while kill -0 "$pid" 2>/dev/null && [ ! -e "$dir/n000001.jpg" ]; do :; done
kill -STOP "$pid" 2>/dev/null
if [ ! -e "$dir/n020000.jpg" ]; then
  capture --undo "$dir"
  [ "$(status)" = 2 ] || fail "undo beside the run: status $(status)"
  grep -qF "в папке уже идёт переименование" "$scratch/err" || fail "said: $(cat "$scratch/err")"
  capture --apply --names "$scratch/busy.txt" "$dir"
  [ "$(status)" = 2 ] || fail "a second run beside the first: status $(status)"
else
  echo "note: the run ended before the undo could be tried beside it"
fi
kill -CONT "$pid" 2>/dev/null
wait "$pid"
capture --undo "$dir"
[ "$(status)" = 0 ] || fail "undo after the run: status $(status): $(cat "$scratch/err")"
[ "$(state "$dir" | grep -v '^\. ')" = "$(grep -v '^\. ' <<<"$before")" ] || fail "the folder is not as before"

case_name="Ctrl+C/stops after the move under way"
# Caught at its first move and held there, so that the signal comes mid-run.
dir="$scratch/many"
mkdir -p "$dir"
(cd "$dir" && seq -f 'f%06g.jpg' 1 50000 | xargs touch)
seq -f 'n%06g' 1 50000 >"$scratch/many.txt"
# Not through run(): a function in the background is a shell of its own.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 \
  "$program" --apply --names "$scratch/many.txt" "$dir" >"$scratch/out" 2>"$scratch/err" &
pid=$!
while kill -0 "$pid" 2>/dev/null && [ ! -e "$dir/n000001.jpg" ]; do :; done
kill -STOP "$pid" 2>/dev/null
# kill returns before the threads halt: count only once every one has.
stopped_threads() { awk '{ sub(/^.*\) /, ""); print $1 }' /proc/"$pid"/task/*/stat 2>/dev/null | grep -vc '^[TZ]$'; }
while kill -0 "$pid" 2>/dev/null && [ "$(stopped_threads)" != 0 ]; do sleep 0.01; done
renamed_before="$(find "$dir" -name 'n*' | wc -l)"
kill -INT "$pid" 2>/dev/null
kill -CONT "$pid" 2>/dev/null
wait "$pid"
stopped=$?
renamed="$(find "$dir" -name 'n*' | wc -l)"
if [ "$renamed_before" -lt 50000 ]; then
  [ "$stopped" = 1 ] || fail "status $stopped"
  # The move under way when the signal came, and no other.
  [ "$renamed" -le $((renamed_before + 1)) ] || fail "$renamed renamed, $renamed_before before Ctrl+C"
  tail -n 1 "$scratch/out" | grep -q "^Переименовано: $renamed из 50000; остановлено, не пройдено: $((50000 - renamed))" ||
    fail "summary: $(tail -n 1 "$scratch/out")"
else
  echo "note: the run ended before Ctrl+C reached it"
fi
[ "$(find "$dir" -type f | wc -l)" = 50000 ] || fail "files were lost"
rm -rf "$dir"

case_name="exit status 2/one line on standard error, nothing changed"
dir="$(folder errors a.jpg b.jpg)"
mkdir -p "$scratch/elsewhere" && touch "$scratch/elsewhere/c.jpg"
before="$(state "$dir")"
while IFS='|' read -r label message arguments; do
  case_name="exit status 2/$label"
  eval "capture $arguments"
  [ "$(status)" = 2 ] || fail "status $(status)"
  [ ! -s "$scratch/out" ] || fail "printed: $(cat "$scratch/out")"
  [ "$(wc -l <"$scratch/err")" = 1 ] && grep -qF -- "$message" "$scratch/err" || fail "said: $(cat "$scratch/err")"
done <<EOF_CASES
unknown option|неизвестный параметр $(i --bogus)|--bogus "$dir"
no folder|--names нужна ПАПКА|--names "$scratch/two.txt"
unreadable list|не удаётся открыть список $(i "$scratch/none.txt"): No such file or directory|--names "$scratch/none.txt" "$dir"
list is a folder|не удаётся открыть список $(i "$dir"): Is a directory|--apply --names "$dir" "$dir"
missing folder|не удаётся открыть папку $(i "$scratch/none"): No such file or directory|--apply --names "$scratch/two.txt" "$scratch/none"
two folders|файлы лежат в разных папках|--apply --names "$scratch/two.txt" "$dir/a.jpg" "$scratch/elsewhere/c.jpg"
a folder among files|$(i "$scratch/elsewhere") — папка|--apply --names "$scratch/two.txt" "$dir/a.jpg" "$scratch/elsewhere"
a file that is not there|этот файл нельзя переименовать: $(i "$dir/gone.jpg")|--apply --names "$scratch/two.txt" "$dir/a.jpg" "$dir/gone.jpg"
list beyond the editor|больше текста, чем вмещает редактор имён|--names /dev/zero "$dir"
no run to take back|в папке $(i "$dir") нет переименований, которые можно отменить|--undo "$dir"
undo of a missing folder|не удаётся открыть папку $(i "$scratch/none"): No such file or directory|--undo "$scratch/none"
EOF_CASES
case_name="exit status 2/a journal that cannot be written says why, and nothing moves"
: >"$scratch/not-a-folder"
status=0
XDG_STATE_HOME="$scratch/not-a-folder" run --apply --names "$scratch/two.txt" "$dir" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" = 2 ] || fail "status $status"
grep -qF "не удаётся записать журнал $fsi$scratch/not-a-folder/zentaro" "$scratch/err" &&
  grep -qF ": Not a directory; ничего не переименовано" "$scratch/err" || fail "said: $(cat "$scratch/err")"
case_name="exit status 2/the folder"
[ "$(state "$dir")" = "$before" ] || fail "a refused command line changed the folder"

case_name="exit status 0/help lists the modes, in the language of the plan"
capture --help
[ "$(status)" = 0 ] || fail "status $(status)"
grep -q '^Использование: zentaro' "$scratch/out" || fail "help: $(head -n 1 "$scratch/out")"
for option in --names --apply --json --order --reverse --undo ФАЙЛ...; do
  grep -qF -- "$option" "$scratch/out" || fail "no $option in --help"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "PASS: the modes without a window"
