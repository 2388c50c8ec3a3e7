#include "BoundedRead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fnd {

BoundedRead BoundedRead::of(int fd, std::uint64_t size, std::uint64_t limit) {
    BoundedRead read;
    if (size > limit) {
        read.outcome = Outcome::PastLimit;
        return read;
    }
    std::string& contents = read.bytes;
    contents.resize(static_cast<std::size_t>(size) + 1);
    std::size_t length = 0;
    for (;;) {
        if (length > limit) {
            read.outcome = Outcome::PastLimit;
            contents.clear();
            return read;
        }
        if (length == contents.size())
            contents.resize(static_cast<std::size_t>(std::min<std::uint64_t>(contents.size() * 2, limit + 1)));
        const ssize_t count = ::read(fd, contents.data() + length, contents.size() - length);
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            read.outcome = Outcome::Failed;
            read.error = errno;
            contents.clear();
            return read;
        }
        length += static_cast<std::size_t>(count);
    }
    contents.resize(length);
    return read;
}

}  // namespace fnd
