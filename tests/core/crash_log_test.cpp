#include "DeviceType.h"
#include "NdUncaughtExceptionHandler.h"

#include "DataTestHome.h"

#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "Paths.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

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
