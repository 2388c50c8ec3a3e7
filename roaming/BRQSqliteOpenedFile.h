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
// write-ahead log by name. A file read so must never change while it is read: it is replaced whole,
// by rename, and nothing writes it in place. Temporary files (sorting) are the Unix VFS's.
//
// As any close of a descriptor of a file does, closing the duplicate ends the POSIX locks this
// process holds on the file through other descriptors: while a connection of another VFS holds
// locks on the same file in this process (the program writes a file read so only to bring it to
// its last commit before its reads, BRQSqliteDatabase::recoverCommitted), none of these may close.
class BRQSqliteOpenedFile {
public:
    BRQSqliteOpenedFile() = delete;

    // The VFS's name, for sqlite3_open_v2; registered with SQLite on the first call.
    static const char* vfsName();
    // The URI file name (open with SQLITE_OPEN_URI and SQLITE_OPEN_READONLY) of the immutable
    // database at `path` whose main file is the open descriptor `fd`.
    static std::string uri(const std::string& path, int fd);
};
