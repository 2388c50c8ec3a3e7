#include "DiskFlush.h"
#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "LoopSpin.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fnd::DiskFlush;
using fnd::FileManager;
using fnd::FlushGroup;

using test_support::FlushWatch;
using test_support::pathOf;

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

// A burst of steps rewriting the same files is gathered into one batch (their folder flushed once),
// which a wait has flushed at once. However long the burst takes: should the gathering time run out
// during it, the folder's flush waits for the burst's end here, so the rest of the burst is
// gathered into a second batch at most.
TEST_F(FlushGroupTest, ABurstOfStepsIsGatheredIntoOneBatch) {
    std::string error;
    ASSERT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    std::atomic<bool> burstOver = false;
    // The files' data needs no flush here (only their count is looked at).
    const FlushWatch watch({}, [&](DiskFlush::Kind kind, const std::string&) {
        if (kind == DiskFlush::Kind::FileData) return DiskFlush::kLeaveOut;
        EXPECT_TRUE(test_support::waitUntil([&] { return burstOver.load(); }));
        return 0;
    });
    // Also when the burst fails half-way: no flush is left waiting on this test.
    struct EndOfBurst {
        std::atomic<bool>& over;
        ~EndOfBurst() {
            over = true;
            FlushGroup::waitForFlushes();
        }
    } endOfBurst{burstOver};
    constexpr int kSteps = 40;
    for (int step = 0; step < kSteps; ++step) {
        FlushGroup group;
        for (const auto& [name, contents] : kFiles)
            ASSERT_TRUE(FileManager::writeAtomically(path(name), contents.first + std::to_string(step)));
    }
    burstOver = true;
    EXPECT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    const std::vector<FlushWatch::Flush> folders = watch.flushes(DiskFlush::Kind::Folder);
    EXPECT_GE(folders.size(), 1u);
    EXPECT_LE(folders.size(), 2u);
    for (const FlushWatch::Flush& folder : folders) EXPECT_EQ(folder.path, root_);
    EXPECT_EQ(watch.flushes(DiskFlush::Kind::FileData).size(), kSteps * kFiles.size());
    for (const auto& [name, contents] : kFiles)
        EXPECT_EQ(FileManager::readFile(path(name)), contents.first + std::to_string(kSteps - 1)) << name;
}

// Old or new, never neither, after a power loss too: inside a group or not, each file's new data
// is flushed to disk from its temporary while its path still holds the old file, that is before the
// rename that publishes it; the folder (which makes the rename durable) is flushed after.
TEST_F(FlushGroupTest, AFilesDataIsOnDiskBeforeTheRenameThatPublishesIt) {
    for (const bool inGroup : {true, false}) {
        SCOPED_TRACE(inGroup ? "inside a group" : "outside any group");
        for (const auto& [name, contents] : kFiles) ASSERT_TRUE(FileManager::writeAtomically(path(name), contents.first));
        // At each data flush: the bytes of the file flushed, then what its path holds.
        const FlushWatch watch([this](DiskFlush::Kind kind, int fd) -> std::string {
            if (kind != DiskFlush::Kind::FileData) return {};
            const std::string flushed = FileManager::readFile(pathOf(fd)).value_or("<unreadable>");
            std::string name = fs::path(pathOf(fd)).filename().string();
            name = name.substr(1, name.find(".tmp-") - 1);
            return flushed + "|" + FileManager::readFile(path(name)).value_or("<none>");
        });
        {
            std::optional<FlushGroup> group;
            if (inGroup) group.emplace();
            for (const auto& [name, contents] : kFiles)
                ASSERT_TRUE(FileManager::writeAtomically(path(name), contents.second));
        }
        std::string error;
        ASSERT_TRUE(FlushGroup::waitForFlushes(&error)) << error;

        const std::vector<FlushWatch::Flush> data = watch.flushes(DiskFlush::Kind::FileData);
        ASSERT_EQ(data.size(), kFiles.size());
        for (std::size_t i = 0; i < kFiles.size(); ++i) {
            const auto& [name, contents] = kFiles[i];
            EXPECT_EQ(fs::path(data[i].path).parent_path(), root_);
            EXPECT_EQ(fs::path(data[i].path).filename().string().rfind("." + name + ".tmp-", 0), 0u) << data[i].path;
            EXPECT_EQ(data[i].seen, contents.second + "|" + contents.first) << name;
        }
        const std::vector<FlushWatch::Flush> folders = watch.flushes(DiskFlush::Kind::Folder);
        ASSERT_FALSE(folders.empty());
        for (const FlushWatch::Flush& folder : folders) EXPECT_EQ(folder.path, root_);
        for (const auto& [name, contents] : kFiles) EXPECT_EQ(FileManager::readFile(path(name)), contents.second);
    }
}

// A flush that fails reaches someone: a failed flush of a file's data fails the write itself
// (inside a group too) and leaves the old file and no temporary; a failed flush of the folder fails
// the write outside a group, and inside one is reported, once, by the next wait.
TEST_F(FlushGroupTest, AFailedFlushIsReportedToTheWriterOrTheNextWait) {
    struct Case {
        const char* name;
        DiskFlush::Kind failing;
        int cause;
        bool inGroup;
        bool writeFails;
    };
    const Case cases[] = {
        {"the data, inside a group, on a full disk", DiskFlush::Kind::FileData, ENOSPC, true, true},
        {"the data, outside any group, on an I/O error", DiskFlush::Kind::FileData, EIO, false, true},
        {"the folder, inside a group", DiskFlush::Kind::Folder, EIO, true, false},
        {"the folder, outside any group", DiskFlush::Kind::Folder, EIO, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(FileManager::writeAtomically(path("state.plist"), "old"));
        bool written = false;
        std::string error;
        {
            const FlushWatch watch({}, [&c](DiskFlush::Kind kind, const std::string&) { return kind == c.failing ? c.cause : 0; });
            {
                std::optional<FlushGroup> group;
                if (c.inGroup) group.emplace();
                written = FileManager::writeAtomically(path("state.plist"), "new", &error);
            }
            if (!c.writeFails) {
                EXPECT_FALSE(FlushGroup::waitForFlushes(&error));
            }
        }
        EXPECT_EQ(written, !c.writeFails);
        EXPECT_NE(error.find(c.failing == DiskFlush::Kind::Folder ? root_ : path("state.plist")), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(c.cause)), std::string::npos) << error;
        EXPECT_EQ(FileManager::readFile(path("state.plist")),
                  c.failing == DiskFlush::Kind::FileData ? "old" : "new");
        EXPECT_EQ(entries(), std::vector<std::string>{"state.plist"});
        EXPECT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    }
}

// Flushes a watcher leaves out (files that need no durability) count as done: the writes and the
// wait succeed, inside a group or not, and the files are written as ever.
TEST_F(FlushGroupTest, FlushesLeftOutCountAsDone) {
    const FlushWatch watch({}, [](DiskFlush::Kind, const std::string&) { return DiskFlush::kLeaveOut; });
    std::string error;
    {
        FlushGroup group;
        ASSERT_TRUE(FileManager::writeAtomically(path("state.plist"), "in a group", &error)) << error;
    }
    EXPECT_TRUE(FlushGroup::waitForFlushes(&error)) << error;
    ASSERT_TRUE(FileManager::writeAtomically(path("keychain.json"), "alone", &error)) << error;
    EXPECT_EQ(FileManager::readFile(path("state.plist")), "in a group");
    EXPECT_EQ(FileManager::readFile(path("keychain.json")), "alone");
    EXPECT_EQ(watch.flushes(DiskFlush::Kind::FileData).size(), 2u);
    EXPECT_EQ(watch.flushes(DiskFlush::Kind::Folder).size(), 2u);
}

}  // namespace
