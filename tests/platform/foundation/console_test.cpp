#include "Console.h"
#include "Log.h"
#include "SystemLogListener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fnd {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Shows the console on the terminal while it lives.
struct OnTerminal {
    OnTerminal() { Console::showOnTerminal(true); }
    ~OnTerminal() { Console::showOnTerminal(false); }
};

// Runs `write` and gives what it wrote to standard output and standard error.
std::pair<std::string, std::string> capture(const std::function<void()>& write) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    write();
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
}

TEST(ConsoleTest, LinesGoToTheSystemLogAndNotToTheTerminalUnlessShownThere) {
    SystemLogListener log;
    ASSERT_FALSE(Console::showsOnTerminal());
    auto [out, err] = capture([] { Console::write("HTTP/1.0 200 OK\r\nLocation: http://gw/login\r\n"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    {
        OnTerminal shown;
        std::tie(out, err) = capture([] { Console::write("try to login with username:13301234567@bj\n"); });
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "try to login with username:13301234567@bj\n");
    EXPECT_THAT(log.texts(), ElementsAre("HTTP/1.0 200 OK", "Location: http://gw/login",
                                         "try to login with username:13301234567@bj"));
}

// Each message is marked as the private authentication facility's (LOG_AUTHPRIV, 10) with the
// line's priority, and names the program and its process.
TEST(ConsoleTest, MessagesNameTheFacilityPriorityProgramAndProcess) {
    SystemLogListener log;
    Console::write("debug\n", Console::Priority::Debug);
    Console::write("error\n", Console::Priority::Error);
    const std::string process = std::string(program_invocation_short_name) + "[" + std::to_string(::getpid()) + "]: ";
    EXPECT_THAT(log.messages(), ElementsAre("<87>" + process + "debug", "<83>" + process + "error"));
}

TEST(ConsoleTest, EmptyLinesAreLeftOutAndLongLinesCutWithoutSplittingACharacter) {
    SystemLogListener log;
    // One byte short of a message, then a three-byte character that does not fit whole.
    const std::string head(Console::kMessageLength - 1, 'x');
    Console::write("\r\n\n" + head + "中" + "tail\n\n");
    EXPECT_THAT(log.texts(), ElementsAre(head, "中tail"));
}

// Lines hold pages from outside: what a terminal would act on (a title change, a screen clear, a
// colour, a right-to-left override, damaged UTF-8, a carriage return within a line) reaches
// neither the terminal nor the system log as it came, but as the screen shows it; a line's own
// end stays one.
TEST(ConsoleTest, WhatATerminalWouldActOnShowsAsEscapesInBothCopies) {
    SystemLogListener log;
    std::string err;
    {
        OnTerminal shown;
        err = capture([] {
                  Console::write("<title>\x1b]0;owned\x07\x1b[2J\x1b[31mred</title>\r\n\xe2\x80\xae" "txt.exe \x9b" "1m over\rwritten\r\n");
              }).second;
    }
    EXPECT_EQ(err, "<title>\\u001b]0;owned\\u0007\\u001b[2J\\u001b[31mred</title>\r\n\\u202etxt.exe \xef\xbf\xbd" "1m over\\u000dwritten\r\n");
    EXPECT_THAT(log.texts(), ElementsAre("<title>\\u001b]0;owned\\u0007\\u001b[2J\\u001b[31mred</title>",
                                         "\\u202etxt.exe \xef\xbf\xbd" "1m over\\u000dwritten"));
}

TEST(ConsoleTest, TheProcesssLogWithoutAFileWritesToTheConsole) {
    SystemLogListener log;
    Log::warning("roaming: rules file /home/Documents/wisprrules.dat");
    const std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_THAT(texts.front(), HasSubstr(" WARNING roaming: rules file /home/Documents/wisprrules.dat"));
    EXPECT_THAT(log.messages().front(), ::testing::StartsWith("<84>"));
}

}  // namespace
}  // namespace fnd
