#!/usr/bin/env bash
# splash_wait.sh LAB PROGRAM HOME
# Starts PROGRAM against a lab of its own once to pass the guide (which downloads the splash
# advertisement), then twice more, each showing the advertisement first: a script whose one long
# wait must end on the connection tab with the lab's four home items instead of the tab's defaults,
# and an interactive run, given no command, that must come to show the home items by itself (within
# what is left of the test's time) before it is told to quit.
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
# Made before the program starts: its own redirection opens the file only once the fifo below has a
# writer, which may be after the follower looks for the file.
: > "$home/interactive.txt"
"$program" --home "$home" --deployment "$home/lab.json" < "$home/commands" >> "$home/interactive.txt" &
pid=$!
exec 3> "$home/commands"
# Until the items show, up to shortly before the test's CTest time-out (60 s) runs out: the output
# is followed as it grows (the follower ends with the program).
limit=$((55 - SECONDS))
timeout "$((limit > 1 ? limit : 1))" grep -q "$items" <(tail -n +1 -f --pid="$pid" "$home/interactive.txt") || true
echo quit >&3
exec 3>&-
wait "$pid"
grep -q 'splashAd' "$home/interactive.txt" || fail "the interactive start shows no splash advertisement:" "$home/interactive.txt"
grep -q "$items" "$home/interactive.txt" || fail "without a command the connection tab kept its defaults:" "$home/interactive.txt"
