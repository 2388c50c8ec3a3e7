#include "DescriptorOutput.h"

#include "QuitSignals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace ui {

DescriptorOutput::DescriptorOutput(int fd) : fd_(fd) {}

void DescriptorOutput::endWaitsOnQuitSignals(const QuitSignals& signals) { signals_ = &signals; }

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DescriptorOutput::xsputn(const char* bytes, std::streamsize count) {
    std::streamsize written = 0;
    while (written < count) {
        const ssize_t done = ::write(fd_, bytes + written, static_cast<std::size_t>(count - written));
        if (done > 0) {
            written += done;
            continue;
        }
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            break;
        }
        if (!waitUntilWritable()) {
            break;
        }
    }
    return written;
}

bool DescriptorOutput::waitUntilWritable() const {
    if (signals_ != nullptr) {
        return signals_->waitFor(fd_, POLLOUT);
    }
    pollfd writable{fd_, POLLOUT, 0};
    int ready = 0;
    while ((ready = ::poll(&writable, 1, -1)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

}  // namespace ui
