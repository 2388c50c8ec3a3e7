#!/usr/bin/env bash
# screen_output.sh PROGRAM HOME
# A pushed message whose body holds escape sequences, a C1 control and a bidirectional override
# reaches the screen with each shown as a visible escape, no control byte but tab and line feed
# written; and a script whose screen's reader has gone (piped into `true`) ends with a broken
# pipe's status, not with success.
set -uo pipefail
program=$1 home=$2
here=$(dirname "$0")
rm -rf "$home"
mkdir -p "$home"
trap 'rm -rf "$home"' EXIT
fail() { echo "$1" >&2; [[ -n ${2:-} ]] && cat "$2" >&2; exit 1; }

cat > "$home/push.script" <<'SCRIPT'
scroll 2
tap 立即体验
push {"aps": {"alert": {"body": "\u001b]0;pwned\u0007\u001b[2J今日\u009b31m免费\u202e上网"}}}
quit
SCRIPT
"$program" --home "$home" --script "$home/push.script" > "$home/out.txt" || fail "the push script failed" "$home/out.txt"
# The screen after the push (the echoed command itself holds the escapes as the script wrote them).
sed -n '/^> push/,/^> quit/{/^> /d;p}' "$home/out.txt" > "$home/screen.txt"
grep -qF '\u001b]0;pwned\u0007\u001b[2J今日\u009b31m免费\u202e上网' "$home/screen.txt" ||
  fail "the pushed message does not show its escapes:" "$home/out.txt"
LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]\|\xe2\x80[\xaa-\xae]' "$home/out.txt" &&
  fail "the screen holds a control character:" "$home/out.txt"

printf 'screen\nwait 1\nscreen\n' > "$home/lost.script"
"$program" --home "$home" --script "$home/lost.script" 2> "$home/errors.txt" | true
status=${PIPESTATUS[0]}
[[ $status == 141 ]] || fail "a script piped into true ended with status $status, not 141" "$home/errors.txt"
grep -q 'the screen cannot be written any more' "$home/errors.txt" || fail "the end is not told:" "$home/errors.txt"
exit 0
