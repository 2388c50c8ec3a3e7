#pragma once

#include <cstdint>
#include <string>

namespace fnd {

// What reading an open regular file to its end took, bounded by the most a reader takes. The
// buffer has room for a byte more than the file's size, so that one read takes it all and the next
// one finds its end; a file that grows meanwhile is read on, up to a byte past the bound, and is
// then past it.
struct BoundedRead {
    enum class Outcome {
        Read,       // the whole file is in `bytes`
        PastLimit,  // it holds more than the bound
        Failed,     // a read failed with `error` (an errno value)
    };

    Outcome outcome = Outcome::Read;
    std::string bytes;
    int error = 0;

    // Reads `fd`, a regular file of `size` bytes by its fstat, from where it stands to its end,
    // taking at most `limit` bytes.
    static BoundedRead of(int fd, std::uint64_t size, std::uint64_t limit);
};

}  // namespace fnd
