#pragma once

#include "FileManager.h"
#include "Log.h"

#include <string>
#include <utility>

namespace test_support {

// While it lives, the log is written to the file at `path` instead of the system console, for a
// test to read what was logged (text()); at its end the log goes back to the console.
class LogFile {
public:
    explicit LogFile(std::string path) : path_(std::move(path)), writes_(fnd::Log::setFile(path_)) {}
    ~LogFile() { fnd::Log::useConsole(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Whether the log goes to the file: false when the file could not be opened.
    bool writes() const { return writes_; }
    // What the file holds; empty when it cannot be read.
    std::string text() const { return fnd::FileManager::readFile(path_).value_or(""); }

private:
    std::string path_;
    bool writes_;
};

}  // namespace test_support
