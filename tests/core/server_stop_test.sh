#!/usr/bin/env bash
# A share's server stopped in the middle of a run, and in the middle of an
# undo, then started again: each stops at once with its own message and
# exit status 1, the rows it did not reach stay and are counted, the journal
# ends where the run stopped, and once the server is back undo puts the
# folder back exactly as it was.
# Usage (the share is on_file_system.sh's): on_file_system.sh smb --run server_stop_test.sh ZENTARO
set -uo pipefail

zentaro="$1"
files=400

if [ -z "${ZENTARO_SMB_CONF:-}" ] || [ -z "${ZENTARO_SMBD_PID_FILE:-}" ]; then
  echo "SKIPPED: needs the Samba server on_file_system.sh smb starts"
  exit 77
fi
smbd=/usr/sbin/smbd
folder="$TMPDIR/photos"
work="$(mktemp -d "${ZENTARO_TEST_JOURNAL_DIR:-/tmp}/server-stop-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Each entry's name and the digest of its bytes.
snapshot() {
  (cd "$folder" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | while read -r name; do
    printf '%s %s\n' "$name" "$(md5sum <"$name" | cut -d' ' -f1)"
  done)
}

# The server and the processes that serve its connections: a session, and
# so a process group, of its own.
stop_server() {
  local group
  group="$(cat "$ZENTARO_SMBD_PID_FILE")"
  kill -TERM -- "-$group"
  for _ in $(seq 100); do
    kill -0 -- "-$group" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$group" 2>/dev/null
  fail "smbd $group did not stop"
}

start_server() {
  # Not with TMPDIR, which is on the share: smbd would look there and wait
  # for the share, that is for itself.
  env -u TMPDIR setsid "$smbd" -F --no-process-group -s "$ZENTARO_SMB_CONF" \
    >>"$work/smbd.log" 2>&1 &
  # smbnetfs connects again at the next request; until then it answers EIO.
  for _ in $(seq 100); do
    ls "$folder" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "the share did not answer again: $(tail -n 3 "$work/smbd.log" | tr '\n' ' ')"
}

# Runs zentaro ARGUMENT... in the background and stops the server once 40
# files carry a name that matches PATTERN; its output, errors and exit
# status go to $work/NAME.*.
stop_midway() {
  local name="$1" pattern="$2"
  shift 2
  ("$zentaro" "$@" >"$work/$name.out" 2>"$work/$name.err"
    echo $? >"$work/$name.status") &
  local runner=$!
  local seen=0
  for _ in $(seq 400); do
    seen="$(find "$folder" -mindepth 1 -name "$pattern" 2>/dev/null | wc -l)"
    [ "$seen" -ge 40 ] && break
    [ -e "$work/$name.status" ] && break
    sleep 0.02
  done
  [ -e "$work/$name.status" ] && fail "$name ended before the server was stopped ($seen seen)"
  stop_server
  wait "$runner"
}

mkdir -p "$folder"
for ((k = 1; k <= files; k++)); do
  printf 'photo %d\n' "$k" >"$(printf '%s/img_%04d.jpg' "$folder" "$k")"
done
for ((k = 1; k <= files; k++)); do printf 'trip_%04d\n' "$k"; done >"$work/names"
before="$(snapshot)"

echo "-- the server stops during the run"
stop_midway run 'trip_*' --names "$work/names" --apply "$folder"
status="$(cat "$work/run.status")"
[ "$status" = 1 ] || fail "the run exited $status, not 1"
grep -q "Папка перестала отвечать: " "$work/run.err" || fail "no message: $(cat "$work/run.err")"
summary="$(tail -n 1 "$work/run.out")"
echo "$summary"
not_reached="$(sed -n 's/.*не пройдено: \([0-9]*\).*/\1/p' <<<"$summary")"
renamed="$(sed -n 's/^Переименовано: \([0-9]*\) из .*/\1/p' <<<"$summary")"
if [ -z "$not_reached" ] || [ "$not_reached" -eq 0 ]; then
  fail "no rows counted as not reached"
  not_reached=0
fi
[ "$(grep -c ': не пройдено$' "$work/run.out")" = "${not_reached:-x}" ] ||
  fail "the rows shown as not reached are not the $not_reached counted"
journal="$(ls "$XDG_STATE_HOME"/zentaro/run-*.txt)"
last="$(tail -n 1 "$journal")"
[ "$last" = "$(printf 'end\tstopped-folder-gone\t%s' "$renamed")" ] ||
  fail "the journal ends with '$last'"

start_server
# The rows the run did not reach are as they were.
for ((k = files - not_reached + 1; k <= files; k++)); do
  [ -f "$(printf '%s/img_%04d.jpg' "$folder" "$k")" ] || fail "row $k not reached but moved"
done
"$zentaro" --undo "$folder" >"$work/undo.out" 2>&1 || fail "undo: $(tail -n 3 "$work/undo.out")"
[ "$(snapshot)" = "$before" ] || fail "after undo the folder is not as before the run"

echo "-- the server stops during an undo"
"$zentaro" --names "$work/names" --apply "$folder" >"$work/second.out" 2>&1 ||
  fail "the second run: $(tail -n 1 "$work/second.out")"
stop_midway undo 'img_*' --undo "$folder"
status="$(cat "$work/undo.status")"
[ "$status" = 1 ] || fail "the undo exited $status, not 1"
grep -q "Папка перестала отвечать: " "$work/undo.err" || fail "no message: $(cat "$work/undo.err")"
tail -n 1 "$work/undo.out"
start_server
"$zentaro" --undo "$folder" >"$work/again.out" 2>&1 ||
  fail "the undo after: $(tail -n 3 "$work/again.out")"
tail -n 1 "$work/again.out"
[ "$(snapshot)" = "$before" ] || fail "after the undos the folder is not as before the run"

[ "$failures" = 0 ] && echo "PASS: a server stopped midway"
[ "$failures" = 0 ]
