#!/usr/bin/env bash
# roaming_beside_files.sh LAB PROGRAM HOME
# Logs on and off a partner's network of a lab of its own (roaming_abroad.script), from a fresh
# home each time, with something put beside the roaming databases where SQLite keeps a database's
# journal, write-ahead log and its index: named pipes, a symbolic link, or the phone book in
# write-ahead-log mode. The phone book is read whatever stands beside it and what stands there
# stays; a configuration store with a named pipe at its journal is set aside with it and the
# bundle's taken. Each launch must log on (each is held to 30 seconds; one takes about five).
set -euo pipefail
lab=$1 program=$2 home=$3
here=$(dirname "$0")

source "$here/start_lab.sh"
start_lab "$lab" "$home"
# A 3.5-inch screen, on which the connection tab's dial button clears the tab bar.
sed '0,/{/s//{"device": {"screenHeight": 480},/' "$home/lab.json" > "$home/deployment.json"

run() {
  local name=$1 make=$2 logged=$3 left=$4
  local case_home=$home/$name
  mkdir -p "$case_home"
  cp -r "$home/Documents" "$case_home/Documents"
  (cd "$case_home/Documents" && eval "$make")
  local status=0
  timeout -k 5 30 "$program" --home "$case_home" --deployment "$home/deployment.json" --script "$here/roaming_abroad.script" \
    --console > "$case_home/out.txt" 2> "$case_home/errors.txt" || status=$?
  [[ $status == 0 ]] || { echo "$name: the launch ended with status $status" >&2; cat "$case_home/errors.txt" >&2; exit 1; }
  grep -q '您已成功连接网络' "$case_home/out.txt" ||
    { echo "$name: no roaming login:" >&2; cat "$case_home/out.txt" >&2; exit 1; }
  [[ -z $logged ]] || grep -qF "$logged" "$case_home/errors.txt" ||
    { echo "$name: the log lacks \"$logged\":" >&2; cat "$case_home/errors.txt" >&2; exit 1; }
  (cd "$case_home/Documents" && eval "$left") || { echo "$name: not left as it should be:" >&2; ls -l "$case_home/Documents" >&2; exit 1; }
}

# The header's read and write versions 2: a database in write-ahead-log mode.
wal_mode() { printf '\002\002' | dd of="$1" bs=1 seek=18 conv=notrunc status=none; }

run book_journal_pipe 'mkfifo roamingpb.dat-journal' '' '[[ -p roamingpb.dat-journal && ! -e roamingpb.dat.unreadable ]]'
run book_journal_link 'ln -s /etc/passwd roamingpb.dat-journal' '' '[[ -L roamingpb.dat-journal && ! -e roamingpb.dat.unreadable ]]'
run book_log_pipes 'mkfifo roamingpb.dat-wal roamingpb.dat-shm' '' '[[ -p roamingpb.dat-wal && -p roamingpb.dat-shm ]]'
run book_in_wal_mode 'wal_mode roamingpb.dat' '' '[[ ! -e roamingpb.dat.unreadable ]]'
run store_journal_pipe 'mkfifo roamingcfg.dat-journal' \
  'roamingcfg.dat-journal is no regular file; kept as' \
  '[[ -p roamingcfg.dat-journal.unreadable && -f roamingcfg.dat.unreadable && -f roamingcfg.dat && ! -e roamingcfg.dat-journal ]]'
