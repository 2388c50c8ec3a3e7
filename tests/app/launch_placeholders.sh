#!/usr/bin/env bash
# launch_placeholders.sh PROGRAM HOME
# A set-aside cut short between taking the name "NAME.unreadable" with an empty placeholder and the
# rename into it leaves that placeholder beside NAME. The next launch removes it, and nothing else
# of that name's form: not one that holds anything (what was set aside), one open to others, nor
# one whose NAME is gone.
set -euo pipefail
program=$1 home=$2
rm -rf "$home"
mkdir -p "$home"
trap 'rm -rf "$home"' EXIT

# A first launch makes the container.
"$program" --home "$home" --first-screen > /dev/null 2> "$home/first.txt" ||
  { echo "the first launch failed:" >&2; cat "$home/first.txt" >&2; exit 1; }
documents=$home/Documents
(
  umask 077
  printf 'kept' > "$documents/notes.dat"
  : > "$documents/notes.dat.unreadable"
  printf 'set aside before' > "$documents/notes.dat.unreadable-2"
  : > "$documents/notes.dat.unreadable-3"
  chmod 644 "$documents/notes.dat.unreadable-3"
  : > "$documents/gone.dat.unreadable"
)

"$program" --home "$home" --first-screen --console > /dev/null 2> "$home/second.txt" ||
  { echo "the second launch failed:" >&2; cat "$home/second.txt" >&2; exit 1; }
fail() { echo "$1" >&2; ls -la "$documents" >&2; cat "$home/second.txt" >&2; exit 1; }
[[ ! -e $documents/notes.dat.unreadable ]] || fail "the placeholder of the set-aside cut short is still there"
[[ $(cat "$documents/notes.dat.unreadable-2") == 'set aside before' ]] || fail "what was set aside is gone"
[[ -e $documents/notes.dat.unreadable-3 ]] || fail "a placeholder open to others was removed"
[[ -e $documents/gone.dat.unreadable ]] || fail "a placeholder whose file is gone was removed"
[[ $(cat "$documents/notes.dat") == kept ]] || fail "the file beside the placeholder changed"
grep -qF 'start: removed 1 temporaries of interrupted writes and set-asides' "$home/second.txt" ||
  fail "the launch did not say what it removed"
