#include "BoundedRead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

using fnd::BoundedRead;

// An open file in memory holding `text`, read from its start.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& text) : fd_(::memfd_create("bounded-read", MFD_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::lseek(fd_, 0, SEEK_SET);
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// `size` is what the file's fstat said; a file that holds more has grown since.
TEST(BoundedReadTest, ReadsToTheEndWithinTheLimitAndNoByteBeyondIt) {
    const struct {
        const char* name;
        std::string text;
        std::uint64_t size;
        std::uint64_t limit;
        BoundedRead::Outcome outcome;
    } cases[] = {
        {"an empty file", "", 0, 8, BoundedRead::Outcome::Read},
        {"a file at the limit", "12345678", 8, 8, BoundedRead::Outcome::Read},
        {"a file that grew within the limit", "12345678", 2, 8, BoundedRead::Outcome::Read},
        {"a file whose size is past the limit", "123456789", 9, 8, BoundedRead::Outcome::PastLimit},
        {"a file that grew past the limit", std::string(100, 'x'), 2, 8, BoundedRead::Outcome::PastLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.text);
        const BoundedRead read = BoundedRead::of(file.fd(), c.size, c.limit);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.outcome == BoundedRead::Outcome::Read ? c.text : "");
        // Past the limit, no more than a byte beyond it was taken from the file.
        if (c.outcome == BoundedRead::Outcome::PastLimit) {
            EXPECT_LE(::lseek(file.fd(), 0, SEEK_CUR), static_cast<off_t>(c.limit + 1));
        }
    }
}

TEST(BoundedReadTest, AFailedReadGivesItsCause) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const BoundedRead read = BoundedRead::of(ends[1], 0, 8);  // the writing end cannot be read
    EXPECT_EQ(read.outcome, BoundedRead::Outcome::Failed);
    EXPECT_EQ(read.error, EBADF);
    EXPECT_TRUE(read.bytes.empty());
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
