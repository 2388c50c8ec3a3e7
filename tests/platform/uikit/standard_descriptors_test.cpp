#include "StandardDescriptors.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A process started with its standard input, output and error closed: once they are held, the
// files it opens take other numbers, and a read of standard input or a write of the other two
// still fails as on a closed descriptor. Run in a child, which says what failed by its exit status.
TEST(StandardDescriptorsTest, ClosedOnesStayClosedInEffectAndNoFileTakesThem) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        ui::StandardDescriptors::holdClosedOnes();
        const int opened = ::open("/dev/zero", O_RDONLY);
        if (opened <= STDERR_FILENO) ::_exit(1);
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != -1 || errno != EBADF) ::_exit(2);
        if (::write(STDOUT_FILENO, "x", 1) != -1 || errno != EBADF) ::_exit(3);
        if (::write(STDERR_FILENO, "x", 1) != -1 || errno != EBADF) ::_exit(4);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a file took a standard number; 2-4: a read or write did not fail";
}

}  // namespace
