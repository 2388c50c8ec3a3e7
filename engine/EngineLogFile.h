#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>

// Where the engine's log lines go: standard error and, when the host named one, a file. Lines are
// gathered in memory and written by flush() (once a request has gone out, so while its answer is
// awaited; at the end of a step that pauses before the next; before a result is reported; and
// whenever a good deal has gathered), so a line costs no system call.
//
// The file stays open between flushes. Each flush first checks, once, that the path still names
// the open file; a file removed or moved away since (as a log rotation does) is replaced by a new
// one at the path, so the lines land where the path points at that moment. A file the log creates
// is owner-only (0600) whatever the umask, since lines hold logoff addresses with session tokens.
class EngineLogFile {
public:
    // Lines gathered past this size are flushed at once.
    static constexpr std::size_t FlushSize = 64 * 1024;

    static EngineLogFile& shared();

    // The file lines are appended to from now on; empty for none. Lines gathered so far go where
    // the previous path said.
    void setPath(const std::string& path);

    // Gathers `length` bytes of `text` for the file and, when `toConsole`, for standard error.
    // The file is created at the next flush even when the text is empty.
    void append(const char* text, std::size_t length, bool toConsole);
    // Gathers bytes for standard error only.
    void appendConsole(const char* text, std::size_t length);
    // Writes what was gathered.
    void flush();

    EngineLogFile() = default;
    ~EngineLogFile();
    EngineLogFile(const EngineLogFile&) = delete;
    EngineLogFile& operator=(const EngineLogFile&) = delete;

private:
    void flushLocked();
    void writeFileLocked();
    // Whether the open file is still the one the path names.
    bool holdsLocked() const;
    bool openLocked();
    void closeLocked();

    std::mutex mutex_;
    std::string path_;
    std::string console_;
    std::string file_;
    // Something was appended for the file since the last flush (maybe nothing but empty texts).
    bool fileTouched_ = false;
    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
