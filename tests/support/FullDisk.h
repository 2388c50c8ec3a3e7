#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

namespace test_support {

// While it lives, no file of this process grows past kBytes (or the bytes given): a write past it
// fails part-way (EFBIG), as on a full disk, and the signal that would end the process for it is
// ignored. Every store the program keeps is larger than kBytes, so each of their writes fails;
// reads go on. Streams that are no files (standard error, sockets) are not limited.
class FullDisk {
public:
    static constexpr rlim_t kBytes = 64;

    explicit FullDisk(rlim_t bytes = kBytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        if (::sigaction(SIGXFSZ, &ignore, &previousAction_) != 0 || ::getrlimit(RLIMIT_FSIZE, &previousLimit_) != 0) {
            ADD_FAILURE() << "cannot set the file size limit up";
            return;
        }
        rlimit small = previousLimit_;
        small.rlim_cur = bytes;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        EXPECT_TRUE(limited_) << "setrlimit(RLIMIT_FSIZE)";
    }
    ~FullDisk()
    {
        if (limited_) ::setrlimit(RLIMIT_FSIZE, &previousLimit_);
        ::sigaction(SIGXFSZ, &previousAction_, nullptr);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    struct sigaction previousAction_ {};
    rlimit previousLimit_{};
    bool limited_ = false;
};

}  // namespace test_support
