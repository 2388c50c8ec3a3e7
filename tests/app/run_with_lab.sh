#!/usr/bin/env bash
# run_with_lab.sh LAB PROGRAM SCRIPT HOME FIRST SECOND
# Starts LAB with the roaming databases written into HOME's Documents, runs PROGRAM's shell on
# SCRIPT against the lab's settings (on a 3.5-inch screen) and passes when the program exits with 0 and its output shows
# FIRST after the first "tap #dial" and SECOND after the second.
set -euo pipefail
lab=$1 program=$2 script=$3 home=$4 first=$5 second=$6

rm -rf "$home"
mkdir -p "$home"
cleanup() {
  [[ -n ${lab_pid:-} ]] && kill "$lab_pid" 2>/dev/null && wait "$lab_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

"$lab" --settings-out "$home/lab.json" --documents "$home/Documents" &
lab_pid=$!
# The lab writes its settings once every fake serves: wait for them, at most 10 seconds.
for _ in $(seq 1 100); do
  [[ -s $home/lab.json ]] && break
  kill -0 "$lab_pid" 2>/dev/null || { echo "the lab did not start" >&2; exit 1; }
  read -rt 0.1 <> <(:) || true
done
[[ -s $home/lab.json ]] || { echo "the lab wrote no settings" >&2; exit 1; }

# A 3.5-inch screen, on which the connection tab's dial button clears the tab bar.
sed '0,/{/s//{"device": {"screenHeight": 480},/' "$home/lab.json" > "$home/deployment.json"
"$program" --home "$home" --deployment "$home/deployment.json" --script "$script" > "$home/out.txt"
awk -v first="$first" -v second="$second" '
  /^> tap #dial/ { taps++ }
  taps == 1 && index($0, first) { seen1 = 1 }
  taps == 2 && seen1 && index($0, second) { seen2 = 1 }
  END { exit !(seen1 && seen2) }
' "$home/out.txt" || { echo "the output lacks \"$first\" then \"$second\":" >&2; cat "$home/out.txt" >&2; exit 1; }
