#pragma once

#include <string>

// An SQLite VFS that takes a database's main file from a descriptor its caller opened and checked,
// instead of opening the file's path: what the caller checked is what SQLite reads and writes, even
// when the path names another file by the time SQLite opens it (a named pipe there would hold
// SQLite's own open for ever). The descriptor travels in the name given to sqlite3_open_v2 (uri());
// the VFS works on a duplicate of it, which it closes with the connection, so the caller closes its
// own as soon as the open has returned.
//
// The main file is locked as SQLite's own Unix VFS locks it, with open-file-description locks,
// which conflict with the Unix VFS's locks of other connections in this process and in others: a
// reader of a file that another connection writes waits for the write, or fails busy. Every other
// file (journals, temporary files) and every other service is the Unix VFS's. The main file has no
// shared memory, so a database in write-ahead-log mode cannot be opened.
class BRQSqliteOpenedFile {
public:
    BRQSqliteOpenedFile() = delete;

    // The VFS's name, for sqlite3_open_v2; registered with SQLite on the first call.
    static const char* vfsName();
    // The URI file name (open with SQLITE_OPEN_URI) of the database at `path` whose main file is
    // the open descriptor `fd`.
    static std::string uri(const std::string& path, int fd);
};
