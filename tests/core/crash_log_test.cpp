#include "DeviceType.h"
#include "NdUncaughtExceptionHandler.h"

#include "DataTestHome.h"

#include "FileManager.h"
#include "Paths.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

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
