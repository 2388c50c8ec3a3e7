#!/usr/bin/env bash
# buy_card.sh LAB PROGRAM SCRIPT HOME
# Runs PROGRAM's shell on SCRIPT (a purchase in the card shop) against a lab of its own and passes
# when the program exits with 0, its output shows the card's alert with "保存帐号" and the card it
# names is in the account list file.
set -euo pipefail
lab=$1 program=$2 script=$3 home=$4

source "$(dirname "$0")/start_lab.sh"
start_lab "$lab" "$home"

"$program" --home "$home" --deployment "$home/lab.json" --script "$script" > "$home/out.txt"
fail() { echo "$1" >&2; cat "$home/out.txt" >&2; exit 1; }
grep -q '\[保存帐号\]' "$home/out.txt" || fail "no card alert with \"保存帐号\":"
card=$(grep -o '帐号：CH[0-9]*' "$home/out.txt" | head -1 | sed 's/帐号：//')
[[ -n $card ]] || fail "the card alert names no card:"
grep -aq "$card" "$home/Documents/MultipleAccount.data" || fail "the card $card is not in the account list file:"
