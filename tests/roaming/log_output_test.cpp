/*
 * Tests the root logger. BRQRootLogger::addOutputs attaches a log file and a console output at a
 * path, BRQLog formats and writes one line per call at levels 0 to 3, and removeAllOutputs
 * detaches everything. The fixture attaches outputs under a temporary home in SetUp and detaches
 * them in TearDown, so each test starts from an empty file that fileLines reads back. The
 * remaining tests cover the line layout, objects given as messages, the caller-position macro,
 * rollover to a single backup, and opening a path that is unusable, a named pipe or a symbolic
 * link.
 */
#include "BRQLog.h"
#include "BRQRootLogger.h"
#include "BriscaLayout.h"
#include "FileManager.h"
#include "NamedPipes.h"
#include "SystemLogListener.h"
#include "TemporaryHome.h"
#include "Value.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// getline drops each '\n', and a final newline adds no empty element, so "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class LogOutputTest : public ::testing::Test {
protected:
    // A failed ASSERT here stops the test before its body, since there would be no file to read
    // back.
    void SetUp() override {
        logPath_ = home_.path("roaming.log");
        std::string error;
        ASSERT_TRUE(BRQRootLogger::addOutputs(logPath_, &error)) << error;
    }
    // Detaching here keeps later tests in the process from writing into this test's temporary
    // home.
    void TearDown() override { BRQRootLogger::removeAllOutputs(); }

    // A log file that was never created reads as empty text and so as no lines.
    std::vector<std::string> fileLines() const { return linesOf(fnd::FileManager::readFile(logPath_).value_or("")); }

    roaming_test::TemporaryHome home_;
    std::string logPath_;
};

TEST_F(LogOutputTest, WritesEachLevelInTheLayoutToFileAndConsole) {
    SystemLogListener systemLog;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // All four calls pass this same line number, so every log line's line field must equal it.
    const int line = __LINE__ + 1;
    // The file is passed with a full path but the layout keeps only its last component, which the
    // regex requires. The function name does not appear in the line.
    BRQLog(line, "/src/roaming/BRQWISPr.cpp", "BRQWISPr::logoff", BRQLogLevelDebug, "try to login to %s with username:%s", "Partner-Net", "alice");
    BRQLog(line, "BRQWISPr.cpp", "m", BRQLogLevelInfo, "code %d", 50);
    BRQLog(line, "BRQWISPr.cpp", "m", BRQLogLevelWarn, "warn");
    BRQLog(line, "BRQWISPr.cpp", "m", BRQLogLevelError, "error");
    const std::string terminal = testing::internal::GetCapturedStderr();
    const std::string screen = testing::internal::GetCapturedStdout();

    // The console is the system log: the terminal (standard output, the program's screen, and
    // standard error) shows none of it unless the program shows the console there.
    EXPECT_EQ(screen, "");
    EXPECT_EQ(terminal, "");
    const std::vector<std::string> lines = fileLines();
    ASSERT_EQ(lines.size(), 4u);
    // The groups are the line number, the level name and the message after the local time with
    // milliseconds and zone offset.
    const std::regex layout(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} : BRQWISPr\.cpp:(\d+): (\w+) : (.*))");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DEBUG", "try to login to Partner-Net with username:alice"},
        {"INFO", "code 50"},
        {"WARN", "warn"},
        {"ERROR", "error"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, layout)) << lines[i];
        EXPECT_EQ(match[1], std::to_string(line));
        EXPECT_EQ(match[2], expected[i].first);
        EXPECT_EQ(match[3], expected[i].second);
    }
    // The console output goes to the system log, which must carry exactly the same lines as the
    // file.
    EXPECT_EQ(linesOf(systemLog.joined()), lines);
}

TEST_F(LogOutputTest, LevelsOutsideZeroToThreeWriteNothing) {
    BRQLog(1, "a.cpp", "m", 4, "level four");
    BRQLog(1, "a.cpp", "m", -1, "level minus one");
    EXPECT_TRUE(fileLines().empty());
}

TEST_F(LogOutputTest, AnObjectThatIsNotTextIsLoggedAsThatObject) {
    fnd::Value::Dictionary dictionary;
    dictionary["LoginUrl"] = fnd::Value("https://gw/login");
    // A non-text object is written in its compact JSON form.
    BRQLog(1, "a.cpp", "m", BRQLogLevelDebug, fnd::Value(dictionary));
    const std::vector<std::string> lines = fileLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"(: DEBUG : {"LoginUrl":"https://gw/login"})"), std::string::npos) << lines[0];
}

TEST_F(LogOutputTest, TheMacroPassesTheCallersFileAndLine) {
    const int line = __LINE__ + 1;
    // The macro passes the calling file's base name and this line.
    BRQ_LOG_DEBUG("prepare failed");
    const std::vector<std::string> lines = fileLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" : log_output_test.cpp:" + std::to_string(line) + ": DEBUG : prepare failed"), std::string::npos)
        << lines[0];
}

// 1600 lines of over 1000 bytes each make well over three times the 512 KiB limit. Several
// rollovers must still leave only the ".1" backup, and both files must stay within the limit.
TEST_F(LogOutputTest, TheFileRollsOverAt512KiBKeepingOneBackupNamedDotOne) {
    const std::string filler(1000, 'x');
    for (int i = 0; i < 1600; ++i) BRQLog(1, "a.cpp", "m", BRQLogLevelDebug, "%d %s", i, filler.c_str());

    const std::string backup = home_.path("roaming.1.log");
    ASSERT_TRUE(fnd::FileManager::exists(backup));
    EXPECT_FALSE(fnd::FileManager::exists(home_.path("roaming.2.log")));
    EXPECT_LE(fnd::FileManager::fileSize(backup).value_or(0), BRQRootLogger::kMaximumFileSize);
    EXPECT_LE(fnd::FileManager::fileSize(logPath_).value_or(0), BRQRootLogger::kMaximumFileSize);
    const std::vector<std::string> lines = fileLines();
    ASSERT_FALSE(lines.empty());
    // The newest message ends the current file, so rolling over keeps the latest line.
    EXPECT_NE(lines.back().find(": DEBUG : 1599 x"), std::string::npos);
}

TEST_F(LogOutputTest, AfterRemovingTheOutputsNothingIsWritten) {
    // TearDown removes the outputs again, and that second removal must do no harm.
    BRQRootLogger::removeAllOutputs();
    BRQLog(1, "a.cpp", "m", BRQLogLevelDebug, "gone");
    EXPECT_TRUE(fileLines().empty());
}

TEST(LogOutputOpenTest, AnUnopenableFileIsReported) {
    roaming_test::TemporaryHome home;
    ASSERT_TRUE(fnd::FileManager::writeAtomically(home.path("plain-file"), "x"));
    std::string error;
    // "plain-file" is a regular file, so no log can be created beneath it. The call must fail and
    // fill the error text.
    EXPECT_FALSE(BRQRootLogger::addOutputs(home.path("plain-file/roaming.log"), &error));
    EXPECT_FALSE(error.empty());
    // Logging with no outputs attached must simply write nothing.
    BRQLog(1, "a.cpp", "m", BRQLogLevelDebug, "no output, no failure");
}

// A named pipe at the log's path would hold the log's open for ever: it is set aside and a new log
// started.
TEST(LogOutputOpenTest, ANamedPipeAtThePathIsSetAsideAndANewLogStarted) {
    roaming_test::TemporaryHome home;
    const std::string path = home.path("roaming.log");
    test_support::NamedPipes pipes;
    pipes.put(path);
    std::string error;
    ASSERT_TRUE(BRQRootLogger::addOutputs(path, &error)) << error;
    BRQLog(1, "a.cpp", "m", BRQLogLevelError, "written");
    BRQRootLogger::removeAllOutputs();
    // waited() being false shows that the logger's open never blocked on the pipe.
    EXPECT_FALSE(pipes.waited());
    // The pipe is kept, renamed with ".unreadable", and a regular log takes its path.
    EXPECT_EQ(std::filesystem::status(path + ".unreadable").type(), std::filesystem::file_type::fifo);
    EXPECT_NE(fnd::FileManager::readFile(path).value_or("").find("written"), std::string::npos);
}

// The log is opened once, without following a link: a link at its path (to a file the program
// would never write, here) is set aside, and a new log, owner-only, is started in its place.
TEST(LogOutputOpenTest, ALinkAtThePathIsSetAsideAndNotWrittenThrough) {
    roaming_test::TemporaryHome home;
    const std::string path = home.path("roaming.log");
    const std::string elsewhere = home.path("elsewhere.txt");
    ASSERT_TRUE(fnd::FileManager::writeAtomically(elsewhere, "kept\n"));
    std::filesystem::create_symlink(elsewhere, path);
    std::string error;
    ASSERT_TRUE(BRQRootLogger::addOutputs(path, &error)) << error;
    // Standard error is captured and discarded around the write so anything the logger prints
    // there stays out of the test output.
    testing::internal::CaptureStderr();
    BRQLog(1, "a.cpp", "m", BRQLogLevelError, "written");
    testing::internal::GetCapturedStderr();
    BRQRootLogger::removeAllOutputs();
    EXPECT_EQ(fnd::FileManager::readFile(elsewhere).value_or(""), "kept\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path + ".unreadable"));
    EXPECT_NE(fnd::FileManager::readFile(path).value_or("").find("written"), std::string::npos);
    // lstat inspects the path itself rather than any link target, proving a regular, owner-only
    // file now stands there.
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
