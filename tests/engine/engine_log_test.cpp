#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AddStringLog.h"
#include "NamedPipes.h"
#include "Paths.h"
#include "PelorusLog.h"
#include "SystemLogListener.h"
#include "TemporaryHome.h"
#include "fixtures/EngineLogSupport.h"

namespace engine_test {
namespace {

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process's umask for the test's duration.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_Saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_Saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_Saved;
};

class EngineLogTest : public testing::Test {
protected:
    std::string logPath() const { return fnd::Paths::documentPath("WISPr_Engine.log"); }

    test_support::TemporaryHome home_;
    EngineLogInDocuments log_;
};

TEST_F(EngineLogTest, WritesOnlyLevelsThatShareABitWithSeven)
{
    const struct {
        unsigned level;
        bool written;
    } cases[] = {{0, false}, {8, false}, {16, false}, {1, true}, {2, true}, {4, true}, {7, true}, {12, true}};
    std::string expected;
    for (const auto& c : cases) {
        const std::string text = "level " + std::to_string(c.level) + "\r\n";
        AddStringLog(text.c_str(), c.level);
        if (c.written) expected += text;
    }
    EXPECT_EQ(expected, engineLog());
}

TEST_F(EngineLogTest, AppendsTextsAsGivenOneAfterTheOther)
{
    AddStringLog("first", 7);
    AddStringLog("", 7);
    AddStringLog("second\r\n", 7);
    AddStringLog("\xff\xfe not UTF-8\r\n", 7);  // kept from the console, still in the file
    EXPECT_EQ("firstsecond\r\n\xff\xfe not UTF-8\r\n", engineLog());
}

TEST_F(EngineLogTest, AnEmptyTextStillCreatesTheFile)
{
    ASSERT_FALSE(std::filesystem::exists(logPath()));
    AddStringLog("", 7);
    EXPECT_TRUE(std::filesystem::exists(logPath()));
    EXPECT_EQ(0u, std::filesystem::file_size(logPath()));
}

// A crash, an abort or a kill at any moment keeps every line logged before it.
TEST_F(EngineLogTest, EachTextIsInTheFileWhenTheCallThatLogsItReturns)
{
    std::string logged;
    const std::vector<std::string> texts = {"connect ok\r\n", "\r\nGET / HTTP/1.0\r\n", "\xff not UTF-8\r\n", "",
                                            std::string(100'000, 'x')};
    for (const std::string& text : texts) {
        AddStringLog(text.c_str(), 7);
        logged += text;
        EXPECT_EQ(logged.size(), fileText(logPath()).size());
    }
    EXPECT_EQ(logged, fileText(logPath()));
}

// A named pipe at the log's path is never waited on (a plain open would wait for a reader for
// ever): the lines go to the console alone.
TEST_F(EngineLogTest, ANamedPipeAtThePathIsNeverWaitedOn)
{
    test_support::NamedPipes pipes;
    pipes.put(logPath());
    AddStringLog("connect ok\r\n", 7);
    AddStringLog("second\r\n", 7);
    EXPECT_FALSE(pipes.waited());
    EXPECT_EQ(std::filesystem::status(logPath()).type(), std::filesystem::file_type::fifo);
}

TEST_F(EngineLogTest, AtEachStepsEndTheFileFollowsItsPath)
{
    AddStringLog("one\r\n", 7);
    ASSERT_TRUE(std::filesystem::remove(logPath()));
    FlushStringLog();
    AddStringLog("two\r\n", 7);
    EXPECT_EQ("two\r\n", engineLog());

    std::filesystem::rename(logPath(), logPath() + ".old");  // moved away, as a log rotation does
    AddStringLog("late\r\n", 7);
    FlushStringLog();
    AddStringLog("three\r\n", 7);
    EXPECT_EQ("three\r\n", engineLog());
    EXPECT_EQ("two\r\nlate\r\n", fileText(logPath() + ".old")) << "until the step ends, lines go to the open file";
}

TEST_F(EngineLogTest, TheHostNamesTheFileOrNone)
{
    const std::string other = home_.path("host.log");
    AddStringLog("before\r\n", 7);
    SetEngineLogFile(other);
    AddStringLog("after\r\n", 7);
    EXPECT_EQ("before\r\n", fileText(logPath()));
    EXPECT_EQ("after\r\n", fileText(other));

    SetEngineLogFile("");
    AddStringLog("nowhere\r\n", 7);
    EXPECT_EQ("after\r\n", fileText(other));
    EXPECT_EQ("before\r\n", fileText(logPath()));
}

TEST_F(EngineLogTest, TheFileIsOwnerOnlyWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0177)}) {
        SCOPED_TRACE(mask);
        std::filesystem::remove(logPath());
        FlushStringLog();
        ScopedUmask umask(mask);
        AddStringLog("token\r\n", 7);
        EXPECT_EQ(modeOf(logPath()), 0600u);
    }

    // A log that an older version left readable by others is narrowed when it is opened.
    SetEngineLogFile("");
    ASSERT_EQ(::chmod(logPath().c_str(), 0644), 0);
    SetEngineLogFile(logPath());
    AddStringLog("more\r\n", 7);
    EXPECT_EQ(modeOf(logPath()), 0600u);
}

// The console is the system log; standard error gets its lines only once the host shows them
// there, and standard output (a program's screen) never.
TEST_F(EngineLogTest, ConsoleLinesGoToTheSystemLogAndToStandardErrorOnlyWhenShown)
{
    FlushStringLog();  // what earlier tests gathered goes elsewhere
    SystemLogListener systemLog;
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown on the terminal" : "not shown");
        ShowEngineConsoleOnTerminal(shown);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        AddStringLog("to the console\r\n", 7);
        AddConsoleLog(std::string("console only\r\n"));
        FlushStringLog();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, shown ? "to the console\r\nconsole only\r\n" : "");
    }
    ShowEngineConsoleOnTerminal(false);
    EXPECT_EQ(systemLog.joined(), "to the console\nconsole only\nto the console\nconsole only\n");
    EXPECT_EQ(engineLog(), "to the console\r\nto the console\r\n");
}

// Only UTF-8 texts reach the console; every text reaches the file. The long ASCII runs put the byte
// that decides at each place of an eight-byte word.
TEST_F(EngineLogTest, OnlyUtf8TextsReachTheConsole)
{
    const std::string run = "0123456789abcdef";
    const struct {
        const char* name;
        std::string text;
        bool utf8;
    } cases[] = {
        {"ascii", run + run + "\r\n", true},
        {"two-byte character after a run", run + "\xC3\xA9", true},
        {"three-byte character inside runs", run + "\xE4\xB8\xAD" + run, true},
        {"four-byte character at the ninth byte", run.substr(0, 8) + "\xF0\x9F\x98\x80", true},
        {"stray continuation byte after a run", run + "\x80" + run, false},
        {"invalid byte at the sixteenth byte", run.substr(0, 15) + "\xFF", false},
        {"character cut short at the end", run + "\xE4\xB8", false},
        {"overlong slash after a run", run + "\xC0\xAF", false},
        {"surrogate after a run", run + "\xED\xA0\x80", false},
        {"above U+10FFFF after a run", run + "\xF4\x90\x80\x80", false},
    };
    ShowEngineConsoleOnTerminal(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(logPath());
        FlushStringLog();  // a step's end: the file is created anew
        testing::internal::CaptureStderr();
        AddStringLog(c.text.c_str(), 7);
        FlushStringLog();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.utf8 ? c.text : "");
        EXPECT_EQ(engineLog(), c.text);
    }
    ShowEngineConsoleOnTerminal(false);
}

}  // namespace
}  // namespace engine_test
