#pragma once

#include <string>

// An SQLite VFS that reads an immutable database from a descriptor its caller opened and checked,
// instead of opening the file's path: what the caller checked is what SQLite reads, even when the
// path names another file by the time SQLite opens it (a named pipe there would hold SQLite's own
// open for ever). The descriptor travels in the name given to sqlite3_open_v2 (uri()); the VFS
// works on a duplicate of it, which it closes with the connection, so the caller closes its own as
// soon as the open has returned.
//
// It serves only SQLite's immutable reads (the URI parameter immutable=1, which uri() sets and the
// VFS requires): SQLite then takes no lock, writes nothing and looks at no file beside the
// database, so the VFS has no locking and no writing, and refuses to open a journal or a
// write-ahead log by name. Temporary files (sorting) are the Unix VFS's.
//
// A file read so is meant to stay as it is while it is read: the program replaces it whole, by
// rename. It writes one in place only through BRQSqliteDatabase::recoverCommitted, which writes
// nothing unless a rollback journal or a write-ahead log stands beside the file, and then only what
// rolls a hot journal back or brings in the log's commits not yet in the file. It runs at set-up,
// before the file's first read, and when the phone-book updater is about to replace the file
// (BRQUpdateManager::applyDataFile). The updater finds such a journal or log only when a writer
// other than the program has written the file or its log since set-up (one killed midway, or one in
// write-ahead-log mode whose commits were not checkpointed), and it writes while other threads may
// read the file. That is what it costs: a read that overlaps the rollback or the checkpoint may see
// pages from before and after it, and fail as on a damaged file or answer from that mix. It costs
// that read alone: the next one opens the file afresh, what is kept of a read (the SSID index and
// its cache) stands only for the file's identity as it was before the read, which the write
// changes, and the new file takes the name once the write is done.
//
// As any close of a descriptor of a file does, closing the duplicate ends the POSIX locks this
// process holds on the file through other descriptors: while a connection of another VFS holds
// locks on the same file in this process (recoverCommitted's, above), none of these may close. At
// set-up none is open. The updater's recovery may overlap reads of other threads: one that closes
// meanwhile ends the recovery's locks as other processes see them, so that until the recovery ends
// another process finds the file unlocked, and may read or write it under the rollback or checkpoint.
class BRQSqliteOpenedFile {
public:
    BRQSqliteOpenedFile() = delete;

    // The VFS's name, for sqlite3_open_v2; registered with SQLite on the first call.
    static const char* vfsName();
    // The URI file name (open with SQLITE_OPEN_URI and SQLITE_OPEN_READONLY) of the immutable
    // database at `path` whose main file is the open descriptor `fd`.
    static std::string uri(const std::string& path, int fd);
};
