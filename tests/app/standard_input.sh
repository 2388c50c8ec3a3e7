#!/usr/bin/env bash
# standard_input.sh PROGRAM HOME
# The program started with every kind of standard input a shell, a service manager, cron or nohup
# gives it: the commands of a regular file run as the same script's do; /dev/null ends at once; one
# that cannot be read (closed, a folder, nohup's /dev/null open for writing only) is refused before
# the launch in one line on standard error, with status 2, nothing made in the home; none aborts. A script that is a folder is refused before the launch. A
# line longer than any screen's input is refused and the next one runs, and a pipe holding more than
# a pipe's buffer that ends in "quit" runs every command before it.
set -uo pipefail
program=$(realpath "$1") home=$2
rm -rf "$home"
mkdir -p "$home"
trap 'rm -rf "$home"' EXIT
fail() { echo "$1" >&2; [[ -n ${2:-} ]] && cat "$2" >&2; exit 1; }

# Runs the program on a fresh home of its own with the redirections given after the command; its
# status in $status, its screen in out.txt, its errors in err.txt.
launch() {
  rm -rf "$home/app"
  status=0
  eval "\"\$program\" --home \"\$home/app\" $*" > "$home/out.txt" 2> "$home/err.txt" || status=$?
}
# The screen without the script's echo of its commands and the guest ID each home draws anew.
screens() { grep -v '^> ' "$1" | sed 's/游客ID:[0-9A-F]*/游客ID:-/'; }

printf '%s\n' 'scroll 2' 'tap 立即体验' 'tab 我的' 'quit' > "$home/commands.txt"
launch --script '"$home/commands.txt"'
((status == 0)) || fail "the script ended with status $status" "$home/err.txt"
screens "$home/out.txt" > "$home/script.txt"
launch '< "$home/commands.txt"'
((status == 0)) || fail "the commands of a file ended with status $status" "$home/err.txt"
screens "$home/out.txt" | diff "$home/script.txt" - > "$home/diff.txt" ||
  fail "the commands of a file did not run as the same script's:" "$home/diff.txt"

# unreadable WHAT LINE ERRORS APP: the refusal is the one line of ERRORS, and APP was not made.
unreadable() {
  local what=$1 line=$2 errors=$3 app=$4
  ((status == 2)) || fail "$what: status $status, not 2" "$errors"
  [[ $(cat "$errors") == "tivorowifi: cannot read commands: $line" ]] || fail "$what: not refused in one line:" "$errors"
  [[ -e $app ]] && fail "$what: the home was made:" <(ls -la "$app")
}
launch '< /dev/null'
((status == 0)) || fail "/dev/null: status $status" "$home/err.txt"
grep -q '^! ' "$home/out.txt" && fail "/dev/null is told as unreadable:" "$home/out.txt"
launch '<&-'
unreadable "a closed standard input" "the input is not open for reading" "$home/err.txt" "$home/app"
[[ -s $home/out.txt ]] && fail "a closed standard input: the screen was printed:" "$home/out.txt"
launch '< /'
unreadable "a folder" "the input is a folder" "$home/err.txt" "$home/app"

# nohup started from a terminal leaves standard input open for writing only, and the screen and the
# errors in nohup.out of the working folder.
mkdir -p "$home/nohup"
(cd "$home/nohup" && script -qec "nohup \"$program\" --home \"$home/nohup/app\"" /dev/null < /dev/null > /dev/null)
status=$?
unreadable "nohup from a terminal" "the input is not open for reading" "$home/nohup/nohup.out" "$home/nohup/app"

launch --script / 
((status == 2)) || fail "--script /: status $status, not 2" "$home/err.txt"
grep -qF 'tivorowifi: cannot read the script /: Is a directory' "$home/err.txt" || fail "--script / is not refused:" "$home/err.txt"
[[ -s $home/out.txt ]] && fail "--script / launched:" "$home/out.txt"

{ echo 'scroll 2'; head -c 70000 /dev/zero | tr '\0' x; echo; echo 'tap 立即体验'; echo quit; } > "$home/long.txt"
launch '< "$home/long.txt"'
((status == 0)) || fail "a long line: status $status" "$home/err.txt"
grep -qxF '! a command line of more than 65536 bytes is not run' "$home/out.txt" ||
  fail "the long line is not refused:" "$home/out.txt"
grep -q '^=== 连接 ===$' "$home/out.txt" || fail "the line after the long one did not run:" "$home/out.txt"

# More than a pipe's buffer: the quit at its end is read while the first commands run.
{ echo 'scroll 2'; echo 'tap 立即体验'; for ((i = 0; i < 2000; i++)); do echo "# padding line $i of the commands"; done
  echo 'tab 我的'; echo quit; } > "$home/big.txt"
for run in 1 2 3 4; do
  launch '< <(cat "$home/big.txt")'
  ((status == 0)) || fail "a big pipe (run $run): status $status" "$home/err.txt"
  grep -q '^=== 我的 ===$' "$home/out.txt" || fail "a big pipe (run $run) did not run its commands before the quit:" "$home/out.txt"
done
exit 0
