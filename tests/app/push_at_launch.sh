#!/usr/bin/env bash
# push_at_launch.sh PROGRAM HOME
# Starts PROGRAM once to pass the first-run guide, then launches it as a tap on a remote
# notification does (--push PAYLOAD) and passes when the first screen already shows the pushed
# message in the message centre; a payload that is not a JSON object is refused with status 2.
set -euo pipefail
program=$1 home=$2
here=$(dirname "$0")
rm -rf "$home"
mkdir -p "$home"
trap 'rm -rf "$home"' EXIT

"$program" --home "$home" --script "$here/start_screen.script" > /dev/null
"$program" --home "$home" --script "$here/push_at_launch.script" \
  --push '{"aps": {"alert": {"body": "今日免费上网"}}}' > "$home/out.txt"
# The screen printed before the first command is the one the launch left.
first_screen=$(sed '/^> /,$d' "$home/out.txt")
grep -q '^今日免费上网$' <<< "$first_screen" && grep -q '^=== \[取消\] 消息中心 ===$' <<< "$first_screen" ||
  { echo "the first screen lacks the pushed message:" >&2; cat "$home/out.txt" >&2; exit 1; }

status=0
"$program" --home "$home" --script "$here/push_at_launch.script" --push '["not", "an object"]' 2> /dev/null || status=$?
[[ $status == 2 ]] || { echo "a payload that is not an object ended with status $status, not 2" >&2; exit 1; }
