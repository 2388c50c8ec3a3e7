#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AddStringLog.h"
#include "Paths.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"

namespace engine_test {
namespace {

TEST(EngineLogTest, WritesOnlyLevelsThatShareABitWithSeven)
{
    test_support::TemporaryHome home;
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

TEST(EngineLogTest, AppendsTextsAsGivenOneAfterTheOther)
{
    test_support::TemporaryHome home;
    AddStringLog("first", 7);
    AddStringLog("", 7);
    AddStringLog("second\r\n", 7);
    AddStringLog("\xff\xfe not UTF-8\r\n", 7);  // kept from the console, still in the file
    EXPECT_EQ("firstsecond\r\n\xff\xfe not UTF-8\r\n", engineLog());
    EXPECT_EQ(fnd::Paths::documents() + "/WISPr_Engine.log", fnd::Paths::documentPath("WISPr_Engine.log"));
}

TEST(EngineLogTest, AnEmptyTextStillCreatesTheFile)
{
    test_support::TemporaryHome home;
    const std::string path = fnd::Paths::documentPath("WISPr_Engine.log");
    ASSERT_FALSE(std::filesystem::exists(path));
    AddStringLog("", 7);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(0u, std::filesystem::file_size(path));
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(EngineLogTest, EachLineGoesToTheFileThePathNamesAtThatMoment)
{
    test_support::TemporaryHome home;
    const std::string path = fnd::Paths::documentPath("WISPr_Engine.log");
    AddStringLog("one\r\n", 7);
    ASSERT_TRUE(std::filesystem::remove(path));
    AddStringLog("two\r\n", 7);
    EXPECT_EQ("two\r\n", fileText(path));

    std::filesystem::rename(path, path + ".old");  // moved away, as a log rotation does
    AddStringLog("three\r\n", 7);
    EXPECT_EQ("three\r\n", fileText(path));
    EXPECT_EQ("two\r\n", fileText(path + ".old"));

    test_support::TemporaryHome otherContainer;
    AddStringLog("four\r\n", 7);
    EXPECT_EQ("four\r\n", engineLog());
    EXPECT_EQ("three\r\n", fileText(path));
}

}  // namespace
}  // namespace engine_test
