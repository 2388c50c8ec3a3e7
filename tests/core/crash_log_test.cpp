#include "DeviceType.h"
#include "NdUncaughtExceptionHandler.h"

#include "ChildTest.h"
#include "DataTestHome.h"
#include "LoopSpin.h"
#include "TerminalPerson.h"

#include "Console.h"
#include "CrashRoad.h"
#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "Log.h"
#include "Paths.h"

#include "DescriptorOutput.h"
#include "LineEditor.h"
#include "QuitSignals.h"
#include "ScreenOutput.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

// A crash while the person's line editor holds a terminal in its own mode gives the terminal its
// mode back before the process ends, as the editor itself does when it goes.
TEST_F(CrashLogTest, AnUncaughtExceptionGivesTheTerminalItsModeBack) {
    int master = -1;
    int terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal, &before), 0);

    EXPECT_EXIT(
        {
            ui::QuitSignals signals;
            ui::DescriptorOutput output(terminal);
            ui::ScreenOutput screen(output);
            ui::LineEditor editor(terminal, screen, output, &signals);
            if (test_support::inMode(terminal, before)) std::_Exit(90);
            crashWith(std::runtime_error("while a line is typed"));
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(test_support::inMode(terminal, before));

    ::close(terminal);
    ::close(master);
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

// A lock of the crash road held as the crash comes: by the crashing thread itself (the crash came
// inside it, and an uncaught exception leaves it held) or by another thread that never lets go.
struct HeldLock {
    const char* road;
    const char* lock;  // the CrashRoad::Mutex's name; "home" for the home's folders
    bool byTheCrashingThread;
    bool reportKept;                  // the report is kept from writes, so that the handler logs
    bool reportWritten;
    std::vector<const char*> logged;  // in the child's output (the console is shown on it)
    const char* notLogged;
};

const HeldLock kHeldLocks[] = {
    {"kept files held by the crashing thread", "kept files", true, false, true, {}, "crash log not written"},
    {"kept files held by another thread", "kept files", false, false, false,
     {"crash log not written", "the files kept from writes cannot be looked at now"}, nullptr},
    {"log held by the crashing thread", "log", true, true, false, {"ERROR crash log not written", "kept by the test"}, nullptr},
    // The handler's line is lost: the log is not had in time.
    {"log held by another thread", "log", false, true, false, {}, "crash log not written"},
    {"console held by the crashing thread", "console", true, true, false, {"ERROR crash log not written"}, nullptr},
    {"console held by another thread", "console", false, true, false, {}, "crash log not written"},
    // The folder written in the group whose hand-over crashed is flushed all the same.
    {"flusher held by the crashing thread", "flusher", true, false, true, {"/written\n"}, nullptr},
    {"flusher held by another thread", "flusher", false, false, true,
     {"crash: the flusher's lock is held: what was handed over to it is left to it"}, nullptr},
    // The report's place was named as the handler was set: the road does not look the home up.
    {"home held by the crashing thread", "home", true, false, true, {}, nullptr},
};

// The thread that takes the lock of the road (and, when it is the crashing one, crashes in it).
thread_local bool takesTheLock = false;

TEST_F(CrashRoadChild, CrashesHoldingALock) {
    const HeldLock* held = nullptr;
    for (const HeldLock& candidate : kHeldLocks)
        if (road_ == candidate.road) held = &candidate;
    ASSERT_NE(held, nullptr) << road_;
    fnd::Console::setSystemLogPath(home_.root() + "/no-system-log");
    fnd::Console::showOnTerminal(true);
    const std::string report = home_.documents("CashLog.txt");
    std::cout << "report at " << report << std::endl;
    if (held->reportKept) fnd::FileManager::keepFromWrites(report, "kept by the test");

    // Taken once, by the chosen thread: it crashes there or holds the lock for good.
    std::atomic<bool> taken = false;
    std::atomic<bool> holding = false;
    std::promise<void> never;
    const std::shared_future<void> forEver = never.get_future().share();
    const auto take = [&](std::string_view lock) {
        if (lock != held->lock || !takesTheLock || taken.exchange(true)) return;
        if (held->byTheCrashingThread) throw std::runtime_error("the " + std::string(lock) + " was held");
        holding = true;
        forEver.wait();
    };
    fnd::CrashRoad::watchLocksForTesting(take);
    const test_support::FlushWatch watch({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
        if (kind == fnd::DiskFlush::Kind::Folder) take("home");
        if (kind == fnd::DiskFlush::Kind::Folder) std::cout << "flushed " << path << std::endl;
        return 0;
    });
    const auto takeTheLock = [&] {
        takesTheLock = true;
        const std::string lock = held->lock;
        if (lock == "kept files") {
            fnd::FileManager::keepFromWrites(folder_ + "/record", "kept");
        } else if (lock == "log") {
            fnd::Log::info("a line");
        } else if (lock == "console") {
            fnd::Console::write("a line\n");
        } else if (lock == "flusher") {
            fnd::FlushGroup step;
            if (!fnd::FileManager::writeAtomically(folder_ + "/record", "written before the crash")) std::_Exit(90);
        } else if (lock == "home") {
            fnd::Paths::setHome(home_.root() + "/another");
            (void)fnd::Paths::documents();
        }
    };
    if (held->byTheCrashingThread) {
        std::thread(takeTheLock).join();
    } else {
        std::thread(takeTheLock).detach();
        ASSERT_TRUE(test_support::waitUntil([&] { return holding.load(); })) << "the lock was not taken";
        crashWith(std::runtime_error("the " + std::string(held->lock) + " was held"));
    }
    ADD_FAILURE() << "no crash on the road " << road_;
}

// Whichever lock of its road the crash left held, by the crashing thread or by another that never
// lets go, the handler ends the process in bounded time with SIGABRT, having written what it
// could: a lock its own thread holds is had at once, one held elsewhere is waited for a moment and
// then gone without (what needed it is left out).
TEST(CrashRoadTest, TheHandlerEndsWhicheverLockTheCrashLeftHeld) {
    DataTestHome home;
    for (const HeldLock& held : kHeldLocks) {
        SCOPED_TRACE(held.road);
        test_support::ChildTest child("CrashRoadChild.CrashesHoldingALock", kCrashRoadVariable, held.road,
                                      home.root() + "/child.log");
        ASSERT_TRUE(child.started());
        const bool ended = test_support::waitUntil([&] { return child.ended(); });
        ASSERT_TRUE(ended) << "the crash handler did not end the process:\n" << child.log();
        const std::string log = child.log();
        ASSERT_TRUE(WIFSIGNALED(child.status())) << log;
        EXPECT_EQ(WTERMSIG(child.status()), SIGABRT) << log;
        const std::size_t named = log.find("report at ");
        ASSERT_NE(named, std::string::npos) << log;
        const std::string reportPath = log.substr(named + 10, log.find('\n', named) - named - 10);
        const std::string report = fnd::FileManager::readFile(reportPath).value_or("");
        if (held.reportWritten) {
            EXPECT_NE(report.find("reason:\nthe " + std::string(held.lock) + " was held\n"), std::string::npos)
                << report << "\n" << log;
        } else {
            EXPECT_EQ(report, "") << log;
        }
        for (const char* line : held.logged) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        if (held.notLogged != nullptr) {
            EXPECT_EQ(log.find(held.notLogged), std::string::npos) << log;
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
