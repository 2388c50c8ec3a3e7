#include "FileManager.h"
#include "FlushGroup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fnd::FileManager;
using fnd::FlushGroup;

class FlushGroupTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-flush-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string path(const std::string& name) const { return root_ + "/" + name; }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
};

// The files a login keeps, old and new contents of different sizes.
const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> kFiles = {
    {"keychain.json", {std::string(300, 'k'), std::string(5000, 'K')}},
    {"state.plist", {std::string(70000, 's'), std::string(900, 'S')}},
    {"defaults.plist", {std::string(10, 'd'), std::string(130000, 'D')}},
};

// A process killed inside its group, or right after the group ended (its flush handed over, perhaps
// not yet done), leaves every file it wrote whole and new, and no temporary.
TEST_F(FlushGroupTest, AProcessKilledInOrRightAfterAGroupLeavesEveryFileItWroteWholeAndNew) {
    struct Case {
        const char* name;
        bool groupEnded;
    };
    for (const Case& c : {Case{"killed inside the group", false}, Case{"killed right after the group ended", true}}) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, contents] : kFiles) ASSERT_TRUE(FileManager::writeAtomically(path(name), contents.first));

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FlushGroup group;
            bool written = true;
            for (const auto& [name, contents] : kFiles) written = written && FileManager::writeAtomically(path(name), contents.second);
            if (!written) ::_exit(1);
            if (c.groupEnded) group.end();
            ::raise(SIGKILL);
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not write, status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);

        for (const auto& [name, contents] : kFiles) EXPECT_EQ(FileManager::readFile(path(name)), contents.second) << name;
        EXPECT_EQ(entries(), (std::vector<std::string>{"defaults.plist", "keychain.json", "state.plist"}));
    }
}

TEST_F(FlushGroupTest, WritesInsideAGroupAreReadAtOnceAndOnlyTheOutermostEndHandsThemOver) {
    FlushGroup outer;
    {
        FlushGroup inner;
        ASSERT_TRUE(FileManager::writeAtomically(path("state.plist"), "new"));
        EXPECT_EQ(FileManager::readFile(path("state.plist")), "new");
        inner.end();
    }
    EXPECT_TRUE(FlushGroup::isOpen());
    bool openOnAnotherThread = true;
    std::thread([&] { openOnAnotherThread = FlushGroup::isOpen(); }).join();
    EXPECT_FALSE(openOnAnotherThread);

    outer.end();
    EXPECT_FALSE(FlushGroup::isOpen());
    outer.end();  // a second end does nothing
    std::string error;
    EXPECT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    EXPECT_EQ(FileManager::readFile(path("state.plist")), "new");
}

// Groups of several threads, one after the other and at once, all reach the disk; a wait after
// them finds nothing failed.
TEST_F(FlushGroupTest, GroupsOfManyThreadsAreAllFlushed) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 20; ++i) {
                FlushGroup group;
                const std::string name = "file" + std::to_string(t) + "-" + std::to_string(i % 3);
                EXPECT_TRUE(FileManager::writeAtomically(path(name), std::to_string(i)));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::string error;
    EXPECT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    for (int t = 0; t < 4; ++t) EXPECT_EQ(FileManager::readFile(path("file" + std::to_string(t) + "-1")), "19");
}

// A folder removed before the flush has nothing left to make durable; one whose path now names
// something that cannot be flushed as a folder is reported, once, by the next wait.
TEST_F(FlushGroupTest, AFolderThatCannotBeFlushedIsReportedByTheWait) {
    struct Case {
        const char* name;
        bool replacedByAFile;
    };
    for (const Case& c : {Case{"the folder removed", false}, Case{"the folder replaced by a file", true}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = path("Keychains");
        fs::create_directories(folder);
        {
            FlushGroup group;
            ASSERT_TRUE(FileManager::writeAtomically(folder + "/keychain.json", "{}"));
            fs::remove_all(folder);
            if (c.replacedByAFile) {
                ASSERT_TRUE(FileManager::writeAtomically(folder, "not a folder"));
            }
        }
        EXPECT_FALSE(FlushGroup::isOpen());
        std::string error;
        if (c.replacedByAFile) {
            EXPECT_FALSE(FlushGroup::waitForFlushes(&error));
            EXPECT_NE(error.find(folder), std::string::npos) << error;
        }
        EXPECT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
        fs::remove_all(folder);
    }
}

// A burst of steps rewriting the same files is gathered into one batch (each file flushed once),
// which a wait has flushed at once. A stall of the machine longer than the gathering time may split
// the burst, hence the small margin.
TEST_F(FlushGroupTest, ABurstOfStepsIsGatheredIntoOneBatch) {
    std::string error;
    ASSERT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    const std::uint64_t before = FlushGroup::batchesFlushed();
    constexpr int kSteps = 40;
    for (int step = 0; step < kSteps; ++step) {
        FlushGroup group;
        for (const auto& [name, contents] : kFiles)
            ASSERT_TRUE(FileManager::writeAtomically(path(name), contents.first + std::to_string(step)));
    }
    EXPECT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    const std::uint64_t batches = FlushGroup::batchesFlushed() - before;
    EXPECT_GE(batches, 1u);
    EXPECT_LE(batches, 3u);
    for (const auto& [name, contents] : kFiles)
        EXPECT_EQ(FileManager::readFile(path(name)), contents.first + std::to_string(kSteps - 1)) << name;
}

}  // namespace
