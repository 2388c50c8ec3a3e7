#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

// The roaming log's file output: appends each line to the log file with one write, so a crash keeps
// every line written before it, and rolls the file over before it would pass its maximum size: the
// file becomes the backup ("<name>.1.<extension>", replacing the one before) and a new file starts.
//
// The file is opened once per file started, without waiting (a named pipe at the path would hold
// the open for ever) and without following a symbolic link, and written only when that open file is
// a regular file; what else stands at the path (a named pipe, a link, a device) is set aside
// (fnd::UnreadableFile) and a new file started in its place. A file it starts is owner-only.
class BRQRollingFileOutput final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // The output appending to the file at `path`; nothing, with the reason in `error`, when no
    // regular file can be opened there.
    static std::shared_ptr<BRQRollingFileOutput> open(const std::string& path, std::size_t maximumSize,
                                                      std::string* error = nullptr);
    // The backup's path for the log file at `path`: "roaming.log" keeps "roaming.1.log".
    static std::string backupPath(const std::string& path);

    BRQRollingFileOutput(const std::string& path, std::size_t maximumSize);
    ~BRQRollingFileOutput() override;
    BRQRollingFileOutput(const BRQRollingFileOutput&) = delete;
    BRQRollingFileOutput& operator=(const BRQRollingFileOutput&) = delete;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    // Opens the file at the path for appending (creating it, or emptying it with `truncate`); false,
    // with the reason in `error`, when no regular file can be had there.
    bool openFile(bool truncate, std::string* error);
    void rollOver();

    std::string path_;
    std::size_t maximumSize_;
    int fd_ = -1;
    std::size_t size_ = 0;
};
