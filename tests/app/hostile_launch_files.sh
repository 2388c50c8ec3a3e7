#!/usr/bin/env bash
# hostile_launch_files.sh LAB PROGRAM HOME ENCIPHER_RULES DEPLOYMENT
# Launches PROGRAM against a lab of its own from a fresh home each time, with one file the launch
# reads replaced by what no launch may wait on or read whole: the rules file a named pipe, a
# symbolic link, a sparse file of 3 GiB or a document whose root has 80,000 attributes (enciphered
# by ENCIPHER_RULES with the key table of the bundle's DEPLOYMENT settings), the roaming phone book
# a named pipe, the roaming log a named pipe. Each launch must go through the first-run guide to
# the tabs (each is held to 30 seconds; a launch takes about one) and say in its log what it made
# of the file.
set -euo pipefail
lab=$1 program=$2 home=$3 encipher_rules=$4 deployment=$5
here=$(dirname "$0")

source "$here/start_lab.sh"
start_lab "$lab" "$home"

run() {
  local name=$1 file=$2 make=$3 logged=$4
  local case_home=$home/$name
  mkdir -p "$case_home"
  cp -r "$home/Documents" "$case_home/Documents"
  rm -f "$case_home/Documents/$file"
  $make "$case_home/Documents/$file"
  local status=0
  # The log's lines show on standard error with --console.
  timeout 30 "$program" --home "$case_home" --deployment "$home/lab.json" --script "$here/start_screen.script" \
    --console > "$case_home/out.txt" 2> "$case_home/errors.txt" || status=$?
  [[ $status == 0 ]] || { echo "$name: the launch ended with status $status" >&2; cat "$case_home/errors.txt" >&2; exit 1; }
  sed -n '/^> screen/,$p' "$case_home/out.txt" | grep -q '^--- \[连接\] | 探索 | 获取 | 我的 ---$' ||
    { echo "$name: the launch did not reach the tabs:" >&2; cat "$case_home/out.txt" >&2; exit 1; }
  grep -qF "$logged" "$case_home/errors.txt" ||
    { echo "$name: the log lacks \"$logged\":" >&2; cat "$case_home/errors.txt" >&2; exit 1; }
}

sparse() { truncate -s 3G "$1"; }
link_to_passwords() { ln -s /etc/passwd "$1"; }
wide_root() {
  { printf '<rules version="9.9" ID="3710"'; seq -s '' -f ' a%.0f=""' 10000 89999; printf '>\n'
    printf '<hotspot><ssid>Skarvent-Roam</ssid></hotspot></rules>\n'; } > "$home/wide_root.xml"
  "$encipher_rules" "$deployment" "$home/wide_root.xml" "$1"
}

run rules_pipe wisprrules.dat mkfifo "wisprrules.dat is not read: it is no regular file"
run rules_link wisprrules.dat link_to_passwords "wisprrules.dat is not read: it is a symbolic link"
run rules_sparse wisprrules.dat sparse "wisprrules.dat is not read: it holds 3221225472 bytes"
run rules_wide_root wisprrules.dat wide_root "wisprrules.dat is not read: an element has 80002 attributes, more than any"
run phone_book_pipe roamingpb.dat mkfifo "roamingpb.dat is no regular file; kept as"
run log_pipe roaming.log mkfifo "roaming.log is no regular file; kept as"
