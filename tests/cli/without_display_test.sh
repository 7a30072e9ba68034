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
expected_plan='a.jpg → x.jpg
b.jpg: имя уже занято
c.jpg: имя уже занято
d.jpg → w.jpg
e.jpg: имя повторяется
f.jpg: имя не меняется
g.jpg: вне папки
h.jpg: недопустимое имя
Будет переименовано: 2 из 8; останутся как есть: 6 (вне папки: 1, имя не меняется: 1, имя повторяется: 1, имя уже занято: 2, недопустимое имя: 1); файлов без нового имени: 1'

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
    shown = row["old"] + (" → " + row["new"] if row["fate"] == "renamed" else ": " + row["reason"])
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
[ "$(head -n 3 "$scratch/out")" = $'file1.txt → a.txt\nfile2.txt → b.txt\nfile10.txt → c.txt' ] || fail "natural: $(cat "$scratch/out")"
capture --order name --reverse --names "$scratch/three.txt" "$dir"
[ "$(head -n 3 "$scratch/out")" = $'file2.txt → a.txt\nfile10.txt → b.txt\nfile1.txt → c.txt' ] || fail "reverse: $(cat "$scratch/out")"
touch -d '2020-01-01' "$dir/file2.txt"; touch -d '2021-01-01' "$dir/file10.txt"; touch -d '2022-01-01' "$dir/file1.txt"
capture --order modified --names "$scratch/three.txt" "$dir"
[ "$(head -n 3 "$scratch/out")" = $'file2.txt → a.txt\nfile10.txt → b.txt\nfile1.txt → c.txt' ] || fail "modified: $(cat "$scratch/out")"

case_name="standard input/is the list, decoded like a list file"
dir="$(folder stdin b.txt a.txt)"
printf '\xef\xbb\xbfпервый\r\nвторой\r\n' | run --names - "$dir" >"$scratch/out" 2>"$scratch/err"
[ $? = 0 ] || fail "status"
[ "$(cat "$scratch/out")" = $'a.txt → первый.txt\nb.txt → второй.txt\nБудет переименовано: 2 из 2' ] || fail "printed: $(cat "$scratch/out")"
printf 'один\nдва\n' | iconv -f UTF-8 -t UTF-16 | run --apply --names - "$dir" >"$scratch/out" 2>"$scratch/err"
[ $? = 0 ] || fail "apply status"
[ "$(ls "$dir" | tr '\n' ' ')" = "два.txt один.txt " ] || fail "the folder holds $(ls "$dir" | tr '\n' ' ')"

case_name="selection/plans and renames only the files given"
dir="$(folder chosen a.jpg b.jpg c.jpg d.jpg e.jpg)"
before="$(state "$dir")"
printf 'x\ny\n' >"$scratch/two.txt"
capture --names "$scratch/two.txt" "$dir/d.jpg" "$dir/b.jpg"
[ "$(status)" = 0 ] || fail "status $(status)"
[ "$(cat "$scratch/out")" = $'b.jpg → x.jpg\nd.jpg → y.jpg\nБудет переименовано: 2 из 2' ] || fail "printed: $(cat "$scratch/out")"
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
unknown option|unknown option '--bogus'|--bogus "$dir"
no folder|--names needs a FOLDER|--names "$scratch/two.txt"
unreadable list|Cannot open file $scratch/none.txt|--names "$scratch/none.txt" "$dir"
list is a folder|Cannot open file $dir|--apply --names "$dir" "$dir"
missing folder|Cannot open folder $scratch/none|--apply --names "$scratch/two.txt" "$scratch/none"
two folders|more than one folder|--apply --names "$scratch/two.txt" "$dir/a.jpg" "$scratch/elsewhere/c.jpg"
a folder among files|'$scratch/elsewhere' is a folder|--apply --names "$scratch/two.txt" "$dir/a.jpg" "$scratch/elsewhere"
a file that is not there|not a file that can be renamed: $dir/gone.jpg|--apply --names "$scratch/two.txt" "$dir/a.jpg" "$dir/gone.jpg"
no run to take back|в папке $dir нет переименований, которые можно отменить|--undo "$dir"
undo of a missing folder|Не удалось открыть папку $scratch/none|--undo "$scratch/none"
EOF_CASES
case_name="exit status 2/the folder"
[ "$(state "$dir")" = "$before" ] || fail "a refused command line changed the folder"

case_name="exit status 0/help lists the modes"
capture --help
[ "$(status)" = 0 ] || fail "status $(status)"
for option in --names --apply --json --order --reverse --undo FILE...; do
  grep -qF -- "$option" "$scratch/out" || fail "no $option in --help"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "PASS: the modes without a window"
