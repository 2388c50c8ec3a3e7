#!/usr/bin/env bash
# screens_show.sh LAB PROGRAM HOME SCRIPT...
# Runs PROGRAM's shell on each SCRIPT in turn, on one home and against one lab of its own (each
# script after the first is a next start of the program), and passes when every run exits with 0,
# takes every command (but those its script says it refuses), and prints after each command a
# screen as its script says. Comment lines after a command say what the screen printed after it
# shows, or how the shell refuses it:
#   #= TEXT   the screen shows TEXT
#   #! TEXT   the screen does not show TEXT
#   #? TEXT   the command is refused with "! TEXT" (and no other)
# A line "#ssid NAME" before the first command starts the program on the Wi-Fi network NAME.
# "@tracking@" in a script stands for the address of the lab's tracking server (its pages).
set -euo pipefail
lab=$1 program=$2 home=$3
shift 3

source "$(dirname "$0")/start_lab.sh"
start_lab "$lab" "$home"
tracking=$(sed -n '/"tracking": {/,/}/s/.*"baseUrl": "\([^"]*\)".*/\1/p' "$home/lab.json" | head -1)

run=0 failed=0
for named in "$@"; do
  run=$((run + 1))
  script=$home/script-$run-$(basename "$named")
  sed "s|@tracking@|$tracking|g" "$named" > "$script"
  deployment=$home/lab.json
  ssid=$(sed -n 's/^#ssid //p' "$script" | head -1)
  if [[ -n $ssid ]]; then
    deployment=$home/deployment-$run.json
    sed '0,/{/s//{"network": {"ssidOverride": "'"$ssid"'"},/' "$home/lab.json" > "$deployment"
  fi
  out=$home/out-$run.txt
  "$program" --home "$home" --deployment "$deployment" --script "$script" > "$out"
  awk -v name="$(basename "$named")" '
    # The script: its commands in order, and what the screen after each one shows or not.
    FNR == NR {
      line = $0; sub(/^[ \t]+/, "", line)
      if (line == "") next
      if (substr(line, 1, 3) == "#= ") { shows[commands] = shows[commands] "\n" substr(line, 4); next }
      if (substr(line, 1, 3) == "#! ") { lacks[commands] = lacks[commands] "\n" substr(line, 4); next }
      if (substr(line, 1, 3) == "#? ") { refusal[commands] = "! " substr(line, 4); next }
      if (substr(line, 1, 1) != "#") commands++
      next
    }
    # The output: the screen after command n runs to the next command.
    /^> / { n++; next }
    /^! / {
      if (n in refusal && $0 == refusal[n]) refused[n] = 1
      else { print name ": command " n " failed: " $0; failed++ }
    }
    { screen[n] = screen[n] "\n" $0 }
    END {
      for (i = 1; i <= commands; i++) {
        if (i in refusal && !(i in refused)) { print name ": command " i " was not refused with \"" refusal[i] "\""; failed++ }
        count = split(substr(shows[i], 2), wanted, "\n")
        for (j = 1; j <= count; j++)
          if (!index(screen[i], wanted[j])) { print name ": after command " i " the screen lacks \"" wanted[j] "\""; failed++ }
        count = split(substr(lacks[i], 2), unwanted, "\n")
        for (j = 1; j <= count; j++)
          if (index(screen[i], unwanted[j])) { print name ": after command " i " the screen shows \"" unwanted[j] "\""; failed++ }
      }
      exit failed != 0
    }
  ' "$script" "$out" >&2 || { echo "output of $(basename "$named"):" >&2; cat "$out" >&2; failed=1; }
done
exit $failed
