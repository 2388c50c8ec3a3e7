#!/usr/bin/env bash
# Runs a program (a bench, a test executable) in a $TMPDIR of its own and checks that it ends with
# the expected status (not a signal), that its output holds the expected text, and that it leaves
# that folder empty. tivoro_leaves_nothing_test (cmake/Tivoro.cmake) registers it with CTest.
# Usage: leaves_nothing.sh EXPECTED_STATUS EXPECTED_TEXT PROGRAM [ARGUMENT...]
set -uo pipefail
expected=$1
text=$2
shift 2
tmp=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$tmp" "$log"' EXIT

TMPDIR=$tmp "$@" >"$log" 2>&1
status=$?
if [[ $status -ne $expected ]]; then
  cat "$log"
  echo "leaves_nothing: $1 ended with status $status, not $expected" >&2
  exit 1
fi
if ! grep -qF -- "$text" "$log"; then
  cat "$log"
  echo "leaves_nothing: the output of $1 does not say \"$text\"" >&2
  exit 1
fi
left=$(ls -A "$tmp")
if [[ -n $left ]]; then
  echo "leaves_nothing: $1 left in \$TMPDIR: $left" >&2
  exit 1
fi
