#!/usr/bin/env bash
# run_with_lab.sh LAB PROGRAM SCRIPT HOME FIRST SECOND
# Starts LAB with the roaming databases written into HOME's Documents, runs PROGRAM's shell on
# SCRIPT against the lab's settings (on a 3.5-inch screen) and passes when the program exits with 0 and its output shows
# FIRST after the first "tap #dial" and SECOND after the second.
set -euo pipefail
lab=$1 program=$2 script=$3 home=$4 first=$5 second=$6

source "$(dirname "$0")/start_lab.sh"
start_lab "$lab" "$home"

# A 3.5-inch screen, on which the connection tab's dial button clears the tab bar.
sed '0,/{/s//{"device": {"screenHeight": 480},/' "$home/lab.json" > "$home/deployment.json"
"$program" --home "$home" --deployment "$home/deployment.json" --script "$script" > "$home/out.txt"
awk -v first="$first" -v second="$second" '
  /^> tap #dial/ { taps++ }
  taps == 1 && index($0, first) { seen1 = 1 }
  taps == 2 && seen1 && index($0, second) { seen2 = 1 }
  END { exit !(seen1 && seen2) }
' "$home/out.txt" || { echo "the output lacks \"$first\" then \"$second\":" >&2; cat "$home/out.txt" >&2; exit 1; }
