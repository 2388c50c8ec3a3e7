#!/usr/bin/env bash
# roaming_beside_files.sh LAB PROGRAM HOME
# Logs on and off a partner's network of a lab of its own (roaming_abroad.script), from a fresh
# home each time, with the roaming databases as writers and others leave them: something put
# beside them where SQLite keeps a database's journal, write-ahead log and its index (named pipes,
# a symbolic link, a folder), the phone book in write-ahead-log mode, a writer (the sqlite3 shell)
# killed inside its transaction or after a commit still in its write-ahead log, a store that is a
# link or holds a trigger. The phone book is read as last committed and what other than a regular
# file stands beside it stays; a configuration store that cannot serve is set aside with all that
# stands beside it, under names that keep them together, and the bundle's taken. Each launch must
# log on (each is held to 30 seconds; one takes about five).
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

# killed_after DATABASE SQL: the sqlite3 shell runs SQL on DATABASE and is killed (SIGKILL) once it
# has, as a crash would end it.
killed_after() {
  local commands=../writer.commands ran=../writer.ran
  mkfifo "$commands"
  sqlite3 "$1" < "$commands" > /dev/null &
  local writer=$!
  exec 3> "$commands"
  printf '%s\n.shell touch %s\n' "$2" "$ran" >&3
  for _ in $(seq 1 100); do
    [[ -e $ran ]] && break
    read -rt 0.1 <> <(:) || true
  done
  [[ -e $ran ]] || { echo "the writer did not run: $2" >&2; exit 1; }
  kill -9 "$writer"
  wait "$writer" 2> /dev/null || true
  exec 3>&-
  rm -f "$commands" "$ran"
}

# Inside a transaction, changes more pages than the writer's cache holds, so that they reach the file
# and the pages as they were are in the journal beside it.
spilling() { echo "PRAGMA cache_size = 2; BEGIN; $1; with recursive n(i) as (select 1 union all select i + 1 from n where i < 200) $2 select hex(zeroblob(500)) from n;"; }
book_writer=$(spilling "update customer set SSID = 'Gone-' || SSID" "insert into customer (CountryName)")
store_writer=$(spilling "update Config set Value = 'uncommitted-' || Key" "insert into Config (Value)")
# The partner hidden in the book's file, and found again by a commit still in its log.
wal_commit() {
  sqlite3 roamingpb.dat "update customer set SSID = 'Hidden-' || SSID"
  killed_after roamingpb.dat "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; update customer set SSID = substr(SSID, 8);"
}

run book_journal_pipe 'mkfifo roamingpb.dat-journal' '' '[[ -p roamingpb.dat-journal && ! -e roamingpb.dat.unreadable ]]'
run book_journal_link 'ln -s /etc/passwd roamingpb.dat-journal' '' '[[ -L roamingpb.dat-journal && ! -e roamingpb.dat.unreadable ]]'
run book_log_pipes 'mkfifo roamingpb.dat-wal roamingpb.dat-shm' '' '[[ -p roamingpb.dat-wal && -p roamingpb.dat-shm ]]'
run book_in_wal_mode 'wal_mode roamingpb.dat' '' '[[ ! -e roamingpb.dat.unreadable ]]'
run book_killed_writer 'killed_after roamingpb.dat "$book_writer"' '' \
  '[[ ! -e roamingpb.dat-journal && ! -e roamingpb.dat.unreadable ]]'
run book_wal_commit 'wal_commit' '' '[[ ! -e roamingpb.dat-wal && ! -e roamingpb.dat.unreadable ]]'
run store_journal_pipe 'mkfifo roamingcfg.dat-journal' \
  'roamingcfg.dat-journal is no regular file; kept as' \
  '[[ -p roamingcfg.dat.unreadable-journal && -f roamingcfg.dat.unreadable && -f roamingcfg.dat && ! -e roamingcfg.dat-journal ]]'
no_other_objects='[[ $(sqlite3 roamingcfg.dat "select count(*) from sqlite_schema where name <> '"'Config'"'") == 0 ]]'
run store_wal_folder_beside_journal \
  'sqlite3 roamingcfg.dat "create table Extra (x); create trigger Fires after update on Config begin insert into Extra values (1); end"; killed_after roamingcfg.dat "$store_writer"; mkdir roamingcfg.dat-wal' \
  'roamingcfg.dat-wal is no regular file; kept as' \
  '[[ -f roamingcfg.dat.unreadable-journal && -d roamingcfg.dat.unreadable-wal && -f roamingcfg.dat.unreadable && ! -e roamingcfg.dat-journal ]] && '"$no_other_objects"
run store_dangling_link 'rm roamingcfg.dat; ln -s ../nothing.dat roamingcfg.dat' \
  'roamingcfg.dat is a symbolic link; kept as' '[[ -L roamingcfg.dat.unreadable && -f roamingcfg.dat ]]'
run store_trigger 'sqlite3 roamingcfg.dat "create trigger t after update on Config begin delete from Config; end"' \
  'it holds the trigger "t"; kept as' '[[ -f roamingcfg.dat.unreadable && -f roamingcfg.dat ]] && '"$no_other_objects"
