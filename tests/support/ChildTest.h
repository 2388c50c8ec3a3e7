#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace test_support {

// One test of this test binary run as a child process, for a test that kills a process at a chosen
// moment and looks at what it left. The child runs with `variable`=`value` added to the
// environment (the child's fixture skips the test without it), or with each of `variables`, and
// writes its output to `logFile`.
// Its temporary folders (its own home, the lab's certificates) go to a fresh $TMPDIR of its own,
// since a child killed with SIGKILL cannot remove them. The destructor kills (SIGKILL) and reaps a
// child still running, then removes that folder.
class ChildTest {
public:
    ChildTest(const std::string& test, const std::string& variable, const std::string& value, std::string logFile)
        : ChildTest(test, {{variable, value}}, std::move(logFile))
    {
    }
    ChildTest(const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables,
              std::string logFile)
        : logFile_(std::move(logFile))
    {
        std::string folder = (std::filesystem::temp_directory_path() / "tivoro-child-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp of " << folder;
            return;
        }
        temporaryFolder_ = folder;
        std::vector<std::string> environment{"TMPDIR=" + folder};
        for (const auto& [variable, value] : variables) environment.push_back(variable + "=" + value);
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string_view(*entry).rfind("TMPDIR=", 0) != 0) environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=" + test;
        std::vector<char*> argv{program.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(failed, 0) << "posix_spawn of " << program;
        if (failed != 0) pid_ = -1;
    }
    ~ChildTest()
    {
        if (running()) kill();
        std::error_code ignored;
        if (!temporaryFolder_.empty()) std::filesystem::remove_all(temporaryFolder_, ignored);
    }
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool started() const { return pid_ > 0; }
    // Whether the child has ended (reaped here; its wait status is status()). Does not block.
    bool ended()
    {
        if (running() && ::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }
    // Waits for the child to end and reaps it (its wait status is status()); true once it has.
    bool waitForEnd()
    {
        if (running()) reaped_ = ::waitpid(pid_, &status_, 0) == pid_;
        return reaped_;
    }
    // Kills the child with SIGKILL and reaps it; true when that signal ended it.
    bool kill()
    {
        if (!running()) return false;
        ::kill(pid_, SIGKILL);
        reaped_ = ::waitpid(pid_, &status_, 0) == pid_;
        return reaped_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
    }
    int status() const { return status_; }
    std::string log() const
    {
        std::ifstream file(logFile_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    bool running() const { return started() && !reaped_; }

    std::string logFile_;
    std::string temporaryFolder_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace test_support
