#!/usr/bin/env bash
# settings_unread.sh LAB PROGRAM HOME
# Runs PROGRAM against a lab of its own on one home, seven times. The first run goes through the
# first-run guide. In the second, the first open of the settings file fails with EMFILE (injected by
# strace at that one system call; the later opens succeed): the start reads the settings again, so
# the guide does not show, and the roaming switch turned off there is still off at the next start
# (the third run). In the fourth, the start's second read fails too: it starts with empty settings
# and shows the guide, and the version it stores then joins what the file holds (the fifth run shows
# no guide and the switch still off), without a word to the person. In the sixth, every open of the
# settings file fails with EIO: the person is told once that what they change may not be kept, and
# the switch they turn there is not written (the seventh run finds it as it was).
# Skipped (77) where strace cannot trace the program.
set -euo pipefail
lab=$1 program=$2 home=$3
command -v strace > /dev/null && strace -qq -o /dev/null true 2> /dev/null || {
  echo "strace cannot trace here: skipped" >&2
  exit 77
}

source "$(dirname "$0")/start_lab.sh"
start_lab "$lab" "$home"

settings=$home/Library/Preferences/com.tivoro.skarventwifi.plist
told='客户端的设置信息暂时无法读取，本次所做的更改可能无法保存，请重新启动客户端。'
traced=()
run=0
# run LINE...: runs the program on a script of the lines given, output in $home/out-$run.txt; every
# command must be taken.
run() {
  run=$((run + 1))
  printf '%s\n' "$@" > "$home/script-$run"
  "${traced[@]}" "$program" --home "$home" --deployment "$home/lab.json" --script "$home/script-$run" \
    > "$home/out-$run.txt" 2> "$home/errors-$run.txt" ||
    { echo "run $run ended with status $?" >&2; cat "$home/errors-$run.txt" >&2; exit 1; }
  if grep -q '^! ' "$home/out-$run.txt"; then fail "a command was refused"; fi
  traced=()
}
# The screen printed after the last command of this run that starts with $1.
after() {
  awk -v c="> $1" '/^> / { on = index($0, c) == 1; if (on) text = ""; next } on { text = text $0 "\n" }
                   END { printf "%s", text }' "$home/out-$run.txt"
}
# What this run printed after its first command that starts with $1.
since() { awk -v c="> $1" 'index($0, c) == 1 { on = 1 } on' "$home/out-$run.txt"; }
fail() { echo "run $run: $1" >&2; cat "$home/out-$run.txt" >&2; exit 1; }
# The next run's opens of the settings file fail with errno $1 at strace's opens $2 (1: the first).
# LeakSanitizer cannot stop the threads of a traced process: that run checks no leaks.
inject() {
  traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
          strace -f -qq -o "$home/strace-$((run + 1)).txt" -P "$settings" -e trace=openat
          -e "inject=openat:error=$1:when=$2")
}
to_roaming_list=('wait 5' 'tab 我的' 'row 4 1' 'row 0')

run 'scroll 2' 'tap 立即体验' 'quit'
[[ -s $settings ]] || fail "no settings were written"

inject EMFILE 1
run "${to_roaming_list[@]}" 'tap #roamingSwitch' 'alert 确定' 'quit'
[[ $(grep -c 'INJECTED' "$home/strace-$run.txt") == 1 ]] || fail "the settings' first open was not made to fail"
if grep -qF '立即体验' "$home/out-$run.txt"; then fail "the guide showed again"; fi
after 'tap #roamingSwitch' | grep -qF '<OFF>' || fail "the switch did not turn off"
if grep -qF "$told" "$home/out-$run.txt"; then fail "the person was told of settings that could be read again"; fi

run "${to_roaming_list[@]}" 'quit'
after 'row 0' | grep -qF '<OFF>' || fail "the next start shows the switch on"

inject EMFILE 1..2
run 'scroll 2' 'tap 立即体验' 'quit'
[[ $(grep -c 'INJECTED' "$home/strace-$run.txt") == 2 ]] || fail "the settings' first two opens were not made to fail"
if grep -qF "$told" "$home/out-$run.txt"; then fail "the person was told of settings that could be read again"; fi

run "${to_roaming_list[@]}" 'quit'
if grep -qF '立即体验' "$home/out-$run.txt"; then fail "the guide showed again"; fi
after 'row 0' | grep -qF '<OFF>' || fail "the version written over the unread settings lost the switch"

inject EIO 1+
run 'alert 确定' 'scroll 2' 'tap 立即体验' "${to_roaming_list[@]}" 'tap #roamingSwitch' 'alert 确定' \
  'tap #roamingSwitch' 'alert 确定' 'quit'
grep -qF "| $told" "$home/out-$run.txt" || fail "the person was not told"
if since 'alert 确定' | grep -qF "$told"; then fail "the person was told more than once"; fi
after 'tap #roamingSwitch' | grep -qF '<ON>' || fail "the switch did not turn on"

run "${to_roaming_list[@]}" 'quit'
after 'row 0' | grep -qF '<OFF>' || fail "a settings file that could not be read was written"
exit 0
