#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace test_support {

// While it lives, the process has no file descriptor left: its limit of open descriptors is
// lowered and every free one below it taken, so that an open fails with EMFILE, as in a process
// that runs out of them. For a test whose own thread alone opens files meanwhile.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        if (::getrlimit(RLIMIT_NOFILE, &previous_) != 0) {
            ADD_FAILURE() << "getrlimit";
            return;
        }
        rlimit lowered = previous_;
        lowered.rlim_cur = std::min<rlim_t>(previous_.rlim_cur, kLimit);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            ADD_FAILURE() << "setrlimit";
            return;
        }
        limited_ = true;
        for (;;) {
            const int taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (taken < 0) {
                EXPECT_EQ(errno, EMFILE);
                break;
            }
            taken_.push_back(taken);
        }
    }
    ~DescriptorsUsedUp() {
        for (const int taken : taken_) ::close(taken);
        if (limited_) ::setrlimit(RLIMIT_NOFILE, &previous_);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    static constexpr rlim_t kLimit = 256;

    rlimit previous_{};
    bool limited_ = false;
    std::vector<int> taken_;
};

}  // namespace test_support
