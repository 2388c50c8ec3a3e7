#!/usr/bin/env bash
# deep_deployment.sh PROGRAM HOME
# Launches PROGRAM with deployment settings nested a million levels deep (--deployment FILE): it
# must end with status 2, not a signal, and say on standard error that the file, which it names,
# is nested too deep.
set -euo pipefail
program=$1 home=$2
rm -rf "$home"
mkdir -p "$home"
trap 'rm -rf "$home"' EXIT

deployment=$home/deep.json
{
  printf '{"service": '
  head -c 1000000 /dev/zero | tr '\0' '['
  head -c 1000000 /dev/zero | tr '\0' ']'
  printf '}\n'
} > "$deployment"

status=0
"$program" --home "$home" --deployment "$deployment" --script /dev/null > /dev/null 2> "$home/err.txt" || status=$?
[[ $status == 2 ]] || { echo "settings nested a million deep ended the launch with status $status, not 2" >&2; cat "$home/err.txt" >&2; exit 1; }
grep -qF "deployment settings \"$deployment\" are nested more than 512 levels deep" "$home/err.txt" ||
  { echo "the launch did not name the file nested too deep:" >&2; cat "$home/err.txt" >&2; exit 1; }
