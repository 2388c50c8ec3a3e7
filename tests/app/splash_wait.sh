#!/usr/bin/env bash
# splash_wait.sh LAB PROGRAM HOME
# Starts PROGRAM against a lab of its own once to pass the guide (which downloads the splash
# advertisement), then again, and passes when that start shows the advertisement first and the one
# long wait of splash_wait.script ends on the connection tab with the lab's banner and four home
# items, not the tab's defaults.
set -euo pipefail
lab=$1 program=$2 home=$3
here=$(dirname "$0")

source "$here/start_lab.sh"
start_lab "$lab" "$home"

"$program" --home "$home" --deployment "$home/lab.json" --script "$here/splash_first.script" > /dev/null
"$program" --home "$home" --deployment "$home/lab.json" --script "$here/splash_wait.script" > "$home/out.txt"
fail() { echo "$1" >&2; cat "$home/out.txt" >&2; exit 1; }
first_screen=$(sed '/^> /,$d' "$home/out.txt")
grep -q 'splashAd' <<< "$first_screen" || fail "the second start shows no splash advertisement:"
after_wait=$(sed -n '/^> wait/,/^> /p' "$home/out.txt")
grep -q '^\[home0\]  \[home1\]  \[home2\]  \[home3\]$' <<< "$after_wait" && ! grep -q 'default_' <<< "$after_wait" ||
  fail "after the wait the connection tab still shows its defaults:"
