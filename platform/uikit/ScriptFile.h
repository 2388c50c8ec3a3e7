#pragma once

#include <istream>
#include <streambuf>
#include <string>

namespace ui {

class QuitSignals;

// A file of the shell's commands read through its descriptor. It may be a named pipe whose writer
// keeps it open and takes its time: once quit signals end waits (endWaitsOnQuitSignals), a read
// that waits for the file ends at a quit signal, at once, and the script ends there as at the end
// of its file. Like std::ifstream, the stream fails when the file cannot be opened, and a read that
// fails makes it bad, the std::ios_base::failure it throws (when the stream's exceptions ask for
// it) carrying the error's code.
class ScriptFile : public std::istream {
public:
    ScriptFile();
    ~ScriptFile() override;
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Opens `path` for reading (a named pipe waits there for its writer).
    void open(const std::string& path);
    // From now on a read that waits for the file ends at a quit signal; `signals` outlives the
    // reads.
    void endWaitsOnQuitSignals(const QuitSignals& signals);

private:
    class Buffer : public std::streambuf {
    public:
        ~Buffer() override;
        bool open(const std::string& path);
        void endWaitsOnQuitSignals(const QuitSignals& signals) { signals_ = &signals; }

    protected:
        int_type underflow() override;

    private:
        int fd_ = -1;
        const QuitSignals* signals_ = nullptr;
        char bytes_[4096];
    };

    Buffer buffer_;
};

}  // namespace ui
