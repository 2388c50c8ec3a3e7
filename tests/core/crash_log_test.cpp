#include "DeviceType.h"
#include "NdUncaughtExceptionHandler.h"

#include "ChildTest.h"
#include "DataTestHome.h"
#include "LoopSpin.h"

#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "Paths.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using core_test::DataTestHome;

struct CustomFault {};

// Throws `exception` where nothing catches it: on a thread of its own.
template <typename Exception>
[[noreturn]] void crashWith(Exception exception) {
    NdUncaughtExceptionHandler::setDefaultHandler();
    std::thread([exception] { throw exception; }).join();
    std::exit(0);  // not reached: the uncaught exception ends the process
}

class CrashLogTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    std::string report() const { return fnd::FileManager::readFile(home.documents("CashLog.txt")).value_or(""); }

    DataTestHome home;
};

TEST_F(CrashLogTest, UncaughtExceptionInAChildProcessLeavesItsReport) {
    EXPECT_EXIT(crashWith(std::runtime_error("card store damaged")), ::testing::KilledBySignal(SIGABRT), "");
    const std::string text = report();
    const std::string head = "=============异常崩溃报告=============\nname:\nstd::runtime_error\nreason:\ncard store damaged\n"
                             "callStackSymbols:\n";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_GT(text.size(), head.size());
    EXPECT_NE(text.back(), '\n');
}

TEST_F(CrashLogTest, ASecondCrashReplacesTheFirstReport) {
    EXPECT_EXIT(crashWith(std::runtime_error("first")), ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(crashWith(CustomFault{}), ::testing::KilledBySignal(SIGABRT), "");
    const std::string text = report();
    EXPECT_NE(text.find("name:\n(anonymous namespace)::CustomFault\nreason:\n\ncallStackSymbols:\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("first"), std::string::npos);
}

TEST_F(CrashLogTest, WithoutTheHandlerNoReportIsLeft) {
    EXPECT_EXIT(std::thread([] { throw std::logic_error("too early"); }).join(), ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_FALSE(fnd::FileManager::exists(home.documents("CashLog.txt")));
}

// What the program wrote before the crash is on disk before the process goes: the folder flush a
// step's flush group handed over is done before the abort, not dropped with the process.
TEST_F(CrashLogTest, AnUncaughtExceptionWaitsForTheWritesToReachTheDisk) {
    const std::string folder = home.root() + "/written";
    ASSERT_TRUE(fnd::FileManager::createDirectories(folder));
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(told[0]);
        const test_support::FlushWatch watch({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
            if (kind == fnd::DiskFlush::Kind::Folder && path == folder) (void)!::write(told[1], "f", 1);
            return 0;
        });
        {
            fnd::FlushGroup step;
            if (!fnd::FileManager::writeAtomically(folder + "/record", "written before the crash")) std::_Exit(90);
        }
        crashWith(std::runtime_error("after the write"));
    }
    ::close(told[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::string flushes;
    char byte = 0;
    while (::read(told[0], &byte, 1) == 1) flushes += byte;
    ::close(told[0]);

    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_EQ(flushes, "f");
    EXPECT_NE(report().find("after the write"), std::string::npos);
}

// The crash roads that need a process of their own, whose flusher has not started yet: the test
// binary runs itself as the child (the child side below, chosen by a gtest filter and the variable
// naming the road), which prints every folder flush and crashes.
constexpr const char* kCrashRoadVariable = "TIVORO_CRASH_ROAD";
constexpr const char* kCrashChildTest = "CrashRoadChild.Crashes";

class CrashRoadChild : public ::testing::Test {
protected:
    void SetUp() override {
        const char* road = std::getenv(kCrashRoadVariable);
        if (road == nullptr) GTEST_SKIP() << "runs only as the child of a crash road test";
        road_ = road;
        folder_ = home_.root() + "/written";
        ASSERT_TRUE(fnd::FileManager::createDirectories(folder_));
        NdUncaughtExceptionHandler::setDefaultHandler();
    }

    std::string road_;
    DataTestHome home_;
    std::string folder_;
};

TEST_F(CrashRoadChild, Crashes) {
    const std::thread::id mainThread = std::this_thread::get_id();
    bool thrown = false;
    const test_support::FlushWatch watch({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
        if (kind != fnd::DiskFlush::Kind::Folder) return 0;
        // The flusher's thread crashes at its first folder flush.
        if (road_ == "on the flusher's thread" && std::this_thread::get_id() != mainThread && !std::exchange(thrown, true))
            throw std::runtime_error("the flush fails hard");
        std::cout << "flushed " << path << std::endl;
        return 0;
    });
    if (road_ == "the flusher cannot start") {
        fnd::FlushGroup::watchFlusherStartsForTesting([] { return EAGAIN; });
        {
            fnd::FlushGroup step;
            ASSERT_TRUE(fnd::FileManager::writeAtomically(folder_ + "/record", "written before the crash"));
        }
        crashWith(std::runtime_error("after the group"));
    } else if (road_ == "on the flusher's thread") {
        {
            fnd::FlushGroup step;
            ASSERT_TRUE(fnd::FileManager::writeAtomically(folder_ + "/record", "written before the crash"));
        }
        fnd::FlushGroup::waitForFlushes();
    } else if (road_ == "inside an open group") {
        std::thread([this] {
            fnd::FlushGroup step;
            if (!fnd::FileManager::writeAtomically(folder_ + "/record", "written in the group")) std::_Exit(90);
            throw std::runtime_error("inside the group");
        }).join();
    }
    ADD_FAILURE() << "no crash on the road " << road_;
}

// Whatever the road of a crash, the handler ends the process in bounded time, and the folders of
// the writes made before it (the report's own included) are flushed first: when the flusher's
// thread cannot be started, when the flusher's thread is the one that crashes, and when the crash
// comes inside a flush group whose writes were renamed but not yet handed over.
TEST(CrashRoadTest, TheHandlerFlushesTheWritesAndEndsOnEveryRoad) {
    struct Case {
        const char* road;
        bool reportInItsFolder;  // the report was written inside the open group
    };
    const Case cases[] = {
        {"the flusher cannot start", false},
        {"on the flusher's thread", false},
        {"inside an open group", true},
    };
    DataTestHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        test_support::ChildTest child(kCrashChildTest, kCrashRoadVariable, c.road, home.root() + "/child.log");
        ASSERT_TRUE(child.started());
        const bool ended = test_support::waitUntil([&] { return child.ended(); });
        ASSERT_TRUE(ended) << "the crash handler did not end the process:\n" << child.log();
        const std::string log = child.log();
        ASSERT_TRUE(WIFSIGNALED(child.status())) << log;
        EXPECT_EQ(WTERMSIG(child.status()), SIGABRT) << log;
        EXPECT_NE(log.find("/written\n"), std::string::npos) << "the folder written before the crash was flushed\n" << log;
        if (c.reportInItsFolder) {
            EXPECT_NE(log.find("/Documents\n"), std::string::npos) << "the report's folder was flushed\n" << log;
        }
    }
}

TEST(CrashLogReportTest, JoinsTheSymbolsOneFramePerLine) {
    EXPECT_EQ(NdUncaughtExceptionHandler::report("N", "R", {"0 a", "1 b"}),
              "=============异常崩溃报告=============\nname:\nN\nreason:\nR\ncallStackSymbols:\n0 a\n1 b");
}

TEST(DeviceTypeTest, IsTheKernelsMachineName) {
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(deviceType(), names.machine);
    EXPECT_FALSE(deviceType().empty());
}

}  // namespace
