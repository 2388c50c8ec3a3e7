#include "HomeLock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fnd::HomeLock;

class HomeLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tivoro-home-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        home_ = root_ + "/home";
        fs::create_directory(home_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string lockFile() const { return home_ + "/" + HomeLock::kFileName; }

    std::string root_;
    std::string home_;
};

// One holder at a time: a second take, as another program's, is refused without waiting and says
// so; once the holder lets go, the file it left behind stops nobody. A lock file made under any
// umask, or left open to others, is owner-only.
TEST_F(HomeLockTest, OneHolderAtATimeAndTheFileLeftBehindStopsNobody) {
    const mode_t before = ::umask(0);
    std::optional<HomeLock> first = HomeLock::take(home_);
    ::umask(before);
    ASSERT_TRUE(first);
    EXPECT_EQ(fs::status(lockFile()).permissions() & fs::perms::all, fs::perms(0600));

    std::string error;
    HomeLock::Failure failure = HomeLock::Failure::Unusable;
    EXPECT_FALSE(HomeLock::take(home_, &error, &failure));
    EXPECT_EQ(failure, HomeLock::Failure::InUse);
    EXPECT_EQ(error, "the home \"" + home_ + "\" is in use by another program (it holds \"" + lockFile() + "\")");

    first.reset();
    fs::permissions(lockFile(), fs::perms(0644));
    std::optional<HomeLock> next = HomeLock::take(home_, &error);
    ASSERT_TRUE(next) << error;
    EXPECT_EQ(fs::status(lockFile()).permissions() & fs::perms::all, fs::perms(0600));
    HomeLock moved = std::move(*next);
    next.reset();
    EXPECT_FALSE(HomeLock::take(home_)) << "the lock goes with the object it was moved into";
}

// A program the holder starts does not get the lock's descriptor: once the holder lets go, the
// home is free although that program still runs.
TEST_F(HomeLockTest, AProgramTheHolderStartsDoesNotHoldTheLock) {
    std::optional<HomeLock> lock = HomeLock::take(home_);
    ASSERT_TRUE(lock);
    // `cat` reads a pipe that stays open until the end of the test: it runs meanwhile.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    char program[] = "/bin/cat";
    char* argv[] = {program, nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ASSERT_EQ(spawned, 0);

    lock.reset();
    std::string error;
    EXPECT_TRUE(HomeLock::take(home_, &error)) << error;

    ::close(input[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}

// Holders that each remove the lock file as they let go of it (the name first, then the lock)
// never hold the home two at once: one that opened the old file before its removal and locks it
// after finds that the name leads elsewhere, or nowhere, and takes the lock again by the name. A
// holder sees it holds the home by a take of its own being refused, as another program's would be.
TEST_F(HomeLockTest, ALockFileRemovedWhileAnotherTakesItIsTakenAgainByItsName) {
    constexpr int kHolders = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> held{0};
    std::atomic<int> heldTwice{0};
    std::vector<std::thread> holders;
    for (int holder = 0; holder < kHolders; ++holder) {
        holders.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::optional<HomeLock> lock = HomeLock::take(home_);
                if (!lock) continue;
                ++held;
                if (HomeLock::take(home_)) ++heldTwice;
                ::unlink(lockFile().c_str());
            }
        });
    }
    for (std::thread& holder : holders) holder.join();
    EXPECT_GT(held.load(), 0);
    EXPECT_EQ(heldTwice.load(), 0) << "of " << held.load() << " holds";
}

struct UnusableCase {
    const char* name;
    // Puts something in the lock file's place; `outside` is a file beside the home.
    std::function<void(const std::string& lockFile, const std::string& outside)> place;
    const char* said;
};

void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class HomeLockUnusableTest : public HomeLockTest, public ::testing::WithParamInterface<UnusableCase> {};

// What is no lock file of the program's own is neither followed nor waited on: the lock is refused
// as unusable, naming the file, and what a link points at is left as it was.
TEST_P(HomeLockUnusableTest, IsRefusedAndNotFollowed) {
    const std::string outside = root_ + "/outside";
    std::ofstream(outside) << "not the program's";
    fs::permissions(outside, fs::perms(0644));
    GetParam().place(lockFile(), outside);

    std::string error;
    HomeLock::Failure failure = HomeLock::Failure::InUse;
    EXPECT_FALSE(HomeLock::take(home_, &error, &failure));
    EXPECT_EQ(failure, HomeLock::Failure::Unusable);
    EXPECT_EQ(error, "cannot lock the home: \"" + lockFile() + "\" " + GetParam().said);
    EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_FALSE(fs::exists(root_ + "/made"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, HomeLockUnusableTest,
    ::testing::Values(
        UnusableCase{"SymbolicLinkToAFile",
                     [](const std::string& lock, const std::string& outside) { fs::create_symlink(outside, lock); },
                     "is a symbolic link"},
        UnusableCase{"DanglingSymbolicLink",
                     [](const std::string& lock, const std::string& outside) {
                         fs::create_symlink(fs::path(outside).parent_path() / "made", lock);
                     },
                     "is a symbolic link"},
        UnusableCase{"HardLinkToAFile",
                     [](const std::string& lock, const std::string& outside) { fs::create_hard_link(outside, lock); },
                     "is a hard link"},
        UnusableCase{"NamedPipe", [](const std::string& lock, const std::string&) { ::mkfifo(lock.c_str(), 0600); },
                     "is no regular file"}),
    [](const ::testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.name); });

}  // namespace
