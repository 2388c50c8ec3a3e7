#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>

// Where the engine's log lines go: a file, when the host named one, and the system console
// (fnd::Console). A text is written to the file when it is logged (one write, the file opened for
// appending), so a crash, an abort or a kill keeps every line logged before it. Lines for the
// console are gathered and written by flush() (once a request has gone out, so while its answer is
// awaited; at the end of a step that pauses before the next; before a result is reported; and
// whenever a good deal has gathered), so they cost no system call on an exchange's way.
//
// The file stays open between lines. Each flush also looks, once, whether the path still names the
// open file; a file removed or moved away since (as a log rotation does) is let go, and the next
// line creates a new one at the path. A file the log creates is owner-only (0600) whatever the
// umask, since lines hold logoff addresses with session tokens. What is no regular file at the path
// (a named pipe) is never waited on nor written to: the lines then go to the console only.
class EngineLogFile {
public:
    // Console lines gathered past this size are written at once.
    static constexpr std::size_t FlushSize = 64 * 1024;

    static EngineLogFile& shared();

    // The file lines are appended to from now on; empty for none.
    void setPath(const std::string& path);

    // Writes `length` bytes of `text` to the file (created even when the text is empty) and, when
    // `toConsole`, gathers them for the console.
    void append(const char* text, std::size_t length, bool toConsole);
    // Gathers bytes for the console only.
    void appendConsole(const char* text, std::size_t length);
    // Writes what was gathered for the console, and lets the open file go when the path no
    // longer names it.
    void flush();

    EngineLogFile() = default;
    ~EngineLogFile();
    EngineLogFile(const EngineLogFile&) = delete;
    EngineLogFile& operator=(const EngineLogFile&) = delete;

private:
    void flushConsoleLocked();
    // Whether the open file is still the one the path names.
    bool holdsLocked() const;
    bool openLocked();
    void closeLocked();

    std::mutex mutex_;
    std::string path_;
    std::string console_;
    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
