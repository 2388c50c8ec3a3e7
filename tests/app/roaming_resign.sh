#!/usr/bin/env bash
# roaming_resign.sh LAB PROGRAM SCRIPT HOME
# Runs PROGRAM's shell on SCRIPT (a roaming login, "resign", "activate", a second dial) against a
# lab of its own (on a 3.5-inch screen, on which the dial button clears the tab bar) and passes when
# the program exits with 0, the first dial logged on, the screen after "activate" still offers the
# logoff, and the second dial logged off without logging on again.
set -euo pipefail
lab=$1 program=$2 script=$3 home=$4

source "$(dirname "$0")/start_lab.sh"
start_lab "$lab" "$home"

sed '0,/{/s//{"device": {"screenHeight": 480},/' "$home/lab.json" > "$home/deployment.json"
"$program" --home "$home" --deployment "$home/deployment.json" --script "$script" > "$home/out.txt"
awk '
  /^> / { command = substr($0, 3); if (command == "tap #dial") taps++; if (command == "activate") back = 1 }
  taps == 1 && /您已成功连接网络/ { on = 1 }
  # The last screen before the second dial: the one after "activate" and its waits.
  back && taps == 1 && /^> / { offered = 0 }
  back && taps == 1 && /\[wlan_disconnect\.png\]/ { offered = 1 }
  taps == 2 && /您已成功断开网络/ { off = 1 }
  taps == 2 && /您已成功连接网络/ { again = 1 }
  END {
    if (!on) print "the first dial did not log on"
    if (!offered) print "after activate the screen no longer offers the logoff"
    if (!off || again) print "the second dial did not log the roaming login off"
    exit !(on && offered && off && !again)
  }
' "$home/out.txt" >&2 || { echo "output:" >&2; cat "$home/out.txt" >&2; exit 1; }
