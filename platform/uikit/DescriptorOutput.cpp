/*
 * Sends the screen's bytes straight to a descriptor, with no buffer of its own. Single characters
 * (overflow) and runs (xsputn) both go through one write loop. That loop retries after EINTR and,
 * when a non-blocking descriptor reports EAGAIN, waits in waitUntilWritable before writing the
 * rest. The constructor chooses the descriptor once and keeps it in fd_. Whether signals_ is set
 * decides whether a wait goes through QuitSignals or through a plain poll with no time limit.
 */
#include "DescriptorOutput.h"

#include "QuitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ui {

namespace {

// The pipe, named pipe or terminal `fd` writes to, opened again for writing in non-blocking mode;
// -1 for another kind of file, or where it cannot be opened again.
int openNonBlocking(int fd) {
    struct stat status {};
    // If fstat fails, or the file is neither a FIFO nor a terminal (a regular file, a socket), the
    // result is -1, and the constructor falls back to writing `fd` itself.
    if (::fstat(fd, &status) != 0 || !(S_ISFIFO(status.st_mode) || ::isatty(fd) == 1)) {
        return -1;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Opening the /proc path makes a new open file description, so O_NONBLOCK applies only to it.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

// own_ is declared before fd_, so it is already set when fd_ reads it here.
DescriptorOutput::DescriptorOutput(int fd) : own_(openNonBlocking(fd)), fd_(own_ >= 0 ? own_ : fd) {}

DescriptorOutput::~DescriptorOutput() {
    if (own_ >= 0) {
        ::close(own_);
    }
}

void DescriptorOutput::endWaitsOnQuitSignals(const QuitSignals& signals) { signals_ = &signals; }

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        // An EOF argument asks for nothing to be written. Nothing is held back, so the call
        // reports success.
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    // Returning eof when the byte could not be written makes the stream writing here set its error
    // state.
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
        // A zero return or any error other than EAGAIN/EWOULDBLOCK ends the loop. The short count
        // returned tells the stream that the write failed.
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
