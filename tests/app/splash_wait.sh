#!/usr/bin/env bash
# splash_wait.sh LAB PROGRAM HOME
# Starts PROGRAM against a lab of its own once to pass the guide (which downloads the splash
# advertisement), then twice more, each showing the advertisement first: a script whose one long
# wait must end on the connection tab with the lab's four home items instead of the tab's defaults,
# and an interactive run, given no command, that must come to show the home items by itself (within
# 20 seconds) before it is told to quit.
set -euo pipefail
lab=$1 program=$2 home=$3
here=$(dirname "$0")

source "$here/start_lab.sh"
start_lab "$lab" "$home"

items='^\[home0\]  \[home1\]  \[home2\]  \[home3\]$'
fail() { echo "$1" >&2; cat "$2" >&2; exit 1; }

"$program" --home "$home" --deployment "$home/lab.json" --script "$here/splash_first.script" > /dev/null
"$program" --home "$home" --deployment "$home/lab.json" --script "$here/splash_wait.script" > "$home/out.txt"
sed '/^> /,$d' "$home/out.txt" | grep -q 'splashAd' || fail "the script's start shows no splash advertisement:" "$home/out.txt"
after_wait=$(sed -n '/^> wait/,/^> /p' "$home/out.txt")
grep -q "$items" <<< "$after_wait" && ! grep -q 'default_' <<< "$after_wait" ||
  fail "after the wait the connection tab still shows its defaults:" "$home/out.txt"

mkfifo "$home/commands"
"$program" --home "$home" --deployment "$home/lab.json" < "$home/commands" > "$home/interactive.txt" &
pid=$!
exec 3> "$home/commands"
for _ in $(seq 1 200); do
  grep -q "$items" "$home/interactive.txt" && break
  read -rt 0.1 <> <(:) || true
done
echo quit >&3
exec 3>&-
wait "$pid"
grep -q 'splashAd' "$home/interactive.txt" || fail "the interactive start shows no splash advertisement:" "$home/interactive.txt"
grep -q "$items" "$home/interactive.txt" || fail "without a command the connection tab kept its defaults:" "$home/interactive.txt"
