#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>

// The engine's log file, kept open between lines. It is opened again only when the path asked
// for changes or no longer names the open file (removed or replaced since), so every line lands
// in the file the path names at that moment, created when missing, as opening the file for each
// line would do.
class EngineLogFile {
public:
    static EngineLogFile& shared();

    // Appends `length` bytes of `text` to the file at `path`; nothing when it cannot be opened.
    void append(const std::string& path, const char* text, std::size_t length);

    EngineLogFile() = default;
    ~EngineLogFile();
    EngineLogFile(const EngineLogFile&) = delete;
    EngineLogFile& operator=(const EngineLogFile&) = delete;

private:
    // Whether the open file is still the one `path` names.
    bool holds(const std::string& path) const;
    void close();

    std::mutex mutex_;
    std::string path_;
    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
