#!/usr/bin/env bash
# The bash completion offers the options, the orders, list files and paths,
# without bash-completion's own helpers.
# Usage: completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
script="$(realpath "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/photos" "$scratch/-dashed"
touch "$scratch/names.txt" "$scratch/photos/a b.jpg" "$scratch/nice.jpg"
cd "$scratch" || exit 1
# shellcheck source=/dev/null
source "$script"
failures=0

# complete WORDS... : completes the last word as bash would, the replies
# sorted and joined with '|'.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _zentaro
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|'
}

while IFS=';' read -r label expected words; do
  read -r -a line <<<"$words"
  [ "${words: -1}" = " " ] && line+=("")
  got="$(complete_line zentaro "${line[@]}")"
  [ "$got" = "$expected" ] || { echo "FAIL [$label]: '$words' gave '$got', not '$expected'"; failures=$((failures + 1)); }
done <<'CASES'
options;--apply;--a
every option;--|--apply|--chains|--help|--json|--names|--order|--reverse|--start|--step|--template|--undo|--version;--
no paths for a pattern;;--template 
orders;modified|name|natural|taken;--names l --order 
orders by prefix;name|natural;--order na
list file or standard input;-|-dashed|names.txt|nice.jpg|photos;--names 
list file by prefix;names.txt|nice.jpg;--names n
undo takes folders;-dashed|photos;--undo 
paths after the list;names.txt|nice.jpg;--names - n
path with a blank;photos/a b.jpg;photos/a
after -- a dash is a path;-dashed;-- -
CASES

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "PASS: bash completion"
