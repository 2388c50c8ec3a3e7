#include "ScriptFile.h"

#include "QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ios>
#include <system_error>

namespace ui {

ScriptFile::ScriptFile() : std::istream(nullptr) { rdbuf(&buffer_); }

ScriptFile::~ScriptFile() = default;

void ScriptFile::open(const std::string& path) {
    if (!buffer_.open(path)) {
        setstate(std::ios::failbit);
    }
}

void ScriptFile::endWaitsOnQuitSignals(const QuitSignals& signals) { buffer_.endWaitsOnQuitSignals(signals); }

ScriptFile::Buffer::~Buffer() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ScriptFile::Buffer::open(const std::string& path) {
    while ((fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    return fd_ >= 0;
}

ScriptFile::Buffer::int_type ScriptFile::Buffer::underflow() {
    if (fd_ < 0) {
        return traits_type::eof();
    }
    for (;;) {
        // A quit signal ends the script as the end of its file does.
        if (signals_ != nullptr && !signals_->waitFor(fd_, POLLIN)) {
            return traits_type::eof();
        }
        const ssize_t count = ::read(fd_, bytes_, sizeof bytes_);
        if (count > 0) {
            setg(bytes_, bytes_, bytes_ + count);
            return traits_type::to_int_type(bytes_[0]);
        }
        if (count == 0) {
            return traits_type::eof();
        }
        if (errno != EINTR && errno != EAGAIN) {
            throw std::ios_base::failure("cannot read the script", std::error_code(errno, std::generic_category()));
        }
    }
}

}  // namespace ui
