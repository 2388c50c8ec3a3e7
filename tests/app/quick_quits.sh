#!/usr/bin/env bash
# quick_quits.sh LAB PROGRAM HOME RUNS
# Quits PROGRAM again and again while pictures are still loading from a lab of its own (the splash
# advertisement, and the icons of the Explore tab, the card pictures of the shop or those of the
# points exchange after binding a phone), each run from a fresh home and an empty working folder.
# Passes when every run exits with 0 and no run leaves a file outside its home.
set -euo pipefail
lab=$1 program=$2 home=$3 runs=$4

source "$(dirname "$0")/start_lab.sh"
start_lab "$lab" "$home"

app_home=$home/app
outside=$home/outside
mkdir -p "$outside"
# Each step waits until the screen shows what it needs (the rows whose pictures load, the code
# sent, the phone bound), however long that takes the machine, and no longer: no run waits a fixed
# time.
printf '%s\n' 'scroll 2' 'tap 立即体验' 'tab 探索' 'wait for 积分墙' 'quit' > "$home/explore.script"
printf '%s\n' 'scroll 2' 'tap 立即体验' 'tab 获取' 'wait for 获取时长卡' 'quit' > "$home/shop.script"
printf '%s\n' 'scroll 2' 'tap 立即体验' 'tab 我的' 'row 0' 'type #phone = 13301234567' 'tap 获取验证码' \
  'wait for 验证码已发送' 'alert 确定' 'type #code = 246810' 'tap 完善信息' 'wait for 完善个人信息成功' 'tap #exchange' \
  'wait for 时长60分钟' 'quit' > "$home/exchange.script"
scripts=("$home/explore.script" "$home/shop.script" "$home/exchange.script")

for ((run = 1; run <= runs; run++)); do
  script=${scripts[$((run % 3))]}
  rm -rf "$app_home"
  status=0
  (cd "$outside" && exec "$program" --home "$app_home" --deployment "$home/lab.json" --script "$script") \
    > "$home/out.txt" 2> "$home/err.txt" || status=$?
  if ((status != 0)); then
    echo "run $run ($(basename "$script")) ended with status $status" >&2
    cat "$home/err.txt" >&2
    exit 1
  fi
  stray=$(find "$outside" -mindepth 1 -print -quit)
  if [[ -n $stray ]]; then
    echo "run $run ($(basename "$script")) left $stray outside the home" >&2
    exit 1
  fi
done
