#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "CWISPrRulesReaderExt.h"
#include "NamedPipes.h"
#include "PelorusLog.h"
#include "TemporaryHome.h"
#include "fixtures/RulesFiles.h"

namespace engine_test {
namespace {

// The fixtures rules.dat and rules_v2.dat were enciphered from rules.xml and rules_v2.xml with
// the independent RC4 of fixtures/rc4.py:
//   python3 rc4.py rules_key.hex rules.xml > rules.dat
//   python3 rc4.py rules_key.hex rules_v2.xml > rules_v2.dat
// so a mistake in the engine's RC4 cannot pass by enciphering and deciphering alike.

struct Entry {
    bool known;
    std::string prefix;
    std::string suffix;
};

Entry entryOf(const CWISPrRulesReader& reader, const char* ssid)
{
    char prefix[256] = {};
    char suffix[256] = {};
    Entry entry;
    entry.known = reader.GetPrefixAndSuffix(ssid, prefix, 255, suffix, 255);
    entry.prefix = prefix;
    entry.suffix = suffix;
    return entry;
}

std::string versionOf(const CWISPrRulesReader& reader)
{
    char version[256] = {};
    reader.GetVersion(version, 255);
    return version;
}

std::string phoneBookIdOf(const CWISPrRulesReader& reader)
{
    char id[256] = {};
    reader.GetPhoneBookID(id, 255);
    return id;
}

class RulesReaderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(reader_.SetKeyTable(testKeyHex())); }

    // `plain` enciphered with the test key into a file of the temporary home.
    std::string rulesFile(const std::string& plain, const std::string& name = "rules.dat")
    {
        const std::string path = home_.path(name);
        writeRulesFile(path, plain);
        return path;
    }

    test_support::TemporaryHome home_;
    CWISPrRulesReaderExt reader_;
};

TEST(Rc4Test, MatchesThePublishedTestVectors)
{
    // RFC 6229, 128-bit key 0x0102...10, keystream bytes 0 to 15 (the key index wraps at the
    // key's length, not at 256).
    const unsigned char keyBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const unsigned char expected[16] = {0x9a, 0xc7, 0xcc, 0x9a, 0x60, 0x9d, 0x1e, 0xf7,
                                        0xb2, 0x93, 0x28, 0x99, 0xcd, 0xe4, 0x1b, 0x97};
    unsigned char stream[16] = {};
    rc4_key key = {};
    CWISPrRulesReader::prepare_key(keyBytes, 16, &key);
    CWISPrRulesReader::rc4(stream, 8, &key);
    CWISPrRulesReader::rc4(stream + 8, 8, &key);  // goes on from the stored x and y
    EXPECT_EQ(0, std::memcmp(stream, expected, 16));
}

TEST_F(RulesReaderTest, TheFixtureDeciphersAndAnswersForItsSsids)
{
    ASSERT_TRUE(reader_.SetRulesFile(fixturePath("rules.dat").c_str()));
    EXPECT_EQ("3.1.7", versionOf(reader_));
    EXPECT_EQ("1000", phoneBookIdOf(reader_));

    struct Case {
        const char* ssid;
        bool known;
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {"Skarvent-Free", true, "SKV/", "@skarvent.roam"},  // the first of two equal entries
        {"Harbour Lounge", true, "", "@harbour"},          // no prefix element
        {"skarvent-free", false, "", ""},                  // matched with its letter case
        {"Skarvent", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        EXPECT_EQ(c.known, reader_.IsWISPrSSID(c.ssid));
        Entry entry = entryOf(reader_, c.ssid);
        EXPECT_EQ(c.known, entry.known);
        EXPECT_EQ(c.prefix, entry.prefix);
        EXPECT_EQ(c.suffix, entry.suffix);
    }

    char key[256] = {};
    EXPECT_TRUE(reader_.GetSecureKey("Skarvent-Free", key, 255));
    EXPECT_STREQ("9f1c-skv", key);
    char none[256] = {};
    EXPECT_TRUE(reader_.GetSecureKey("Harbour Lounge", none, 255));
    EXPECT_STREQ("", none);
}

TEST_F(RulesReaderTest, ARulesV2RootIsReadAsRulesAndTextAfterItIsDropped)
{
    ASSERT_TRUE(reader_.SetRulesFile(fixturePath("rules_v2.dat").c_str()));
    EXPECT_EQ("4.0.2", versionOf(reader_));
    EXPECT_EQ("2000", phoneBookIdOf(reader_));
    EXPECT_EQ("FJ-", entryOf(reader_, "Fjord Net").prefix);
    EXPECT_EQ("V2/", entryOf(reader_, "Skarvent-Free").prefix);

    CWISPrRulesReader baseReader;
    baseReader.SetKeyTable(testKeyHex());
    EXPECT_FALSE(baseReader.SetRulesFile(fixturePath("rules_v2.dat").c_str()));
}

TEST_F(RulesReaderTest, ABareRulesV2RootTagIsReadToo)
{
    const std::string entries(300, ' ');
    ASSERT_TRUE(reader_.SetRulesFile(
        rulesFile("<rules-v2>" + entries + "<a><ssid>Bare</ssid></a></rules-v2>").c_str()));
    EXPECT_TRUE(reader_.IsWISPrSSID("Bare"));
    EXPECT_EQ("1000", versionOf(reader_));  // no version attribute
    EXPECT_EQ("", phoneBookIdOf(reader_));  // no ID attribute
}

TEST_F(RulesReaderTest, AFileOf256BytesOrLessIsRefusedAndOf257IsRead)
{
    // A document padded with blanks after its root to exactly the length wanted.
    auto document = [](size_t length) {
        std::string text = "<rules ID=\"7\"><a><ssid>Short</ssid></a></rules>";
        text.insert(text.size() - std::strlen("</rules>"), length - text.size(), ' ');
        return text;
    };
    CWISPrRulesReaderExt shortReader;
    shortReader.SetKeyTable(testKeyHex());
    EXPECT_FALSE(shortReader.SetRulesFile(rulesFile(document(256), "short.dat").c_str()));
    EXPECT_FALSE(shortReader.IsWISPrSSID("Short"));

    ASSERT_TRUE(reader_.SetRulesFile(rulesFile(document(257), "long.dat").c_str()));
    EXPECT_TRUE(reader_.IsWISPrSSID("Short"));
}

TEST_F(RulesReaderTest, DamagedOrMissingFilesAreRefusedWithoutACrash)
{
    std::string fixture = readFile(fixturePath("rules.dat"));
    std::string flipped = fixture;
    for (size_t i = 60; i < 90; ++i) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    std::string cut = fixture.substr(0, fixture.size() - 40);
    std::string zeros(fixture.size(), '\0');

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"flipped", flipped},
        {"cut", cut},
        {"zeros", zeros},
        {"plain", readFile(fixturePath("rules.xml"))},  // not enciphered at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home_.path(c.name);
        writeFile(path, c.bytes);
        CWISPrRulesReaderExt reader;
        reader.SetKeyTable(testKeyHex());
        EXPECT_FALSE(reader.SetRulesFile(path.c_str()));
        EXPECT_FALSE(reader.IsWISPrSSID("Skarvent-Free"));
        EXPECT_EQ("1000", versionOf(reader));
    }
    EXPECT_FALSE(reader_.SetRulesFile(home_.path("missing.dat").c_str()));
}

// Makes `path` a file of `size` bytes that takes no room on the disk.
void makeSparseFile(const std::string& path, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

// What is no rules file at all is refused without being read or waited on, with a line in the
// engine's log, and the reader is left without rules as after a damaged file. The rules file is
// read at launch on the main thread: a named pipe would hold the launch for ever, a file of
// gigabytes would be read into memory whole.
TEST_F(RulesReaderTest, WhatIsNoRulesFileIsRefusedUnreadWithALogLine)
{
    const std::string log = home_.path("engine.log");
    SetEngineLogFile(log);
    struct LogBack {
        ~LogBack() { SetEngineLogFile(""); }
    } logBack;
    const std::string good = rulesFile(readFile(fixturePath("rules.xml")), "good.dat");
    test_support::NamedPipes pipes;
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string cause;
    } cases[] = {
        {"a named pipe", [&](const std::string& path) { pipes.put(path); }, "it is no regular file"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "it is no regular file"},
        {"a symbolic link to a rules file",
         [&](const std::string& path) { std::filesystem::create_symlink(good, path); }, "it is a symbolic link"},
        {"a file a byte past 32 MiB", [](const std::string& path) { makeSparseFile(path, (32u << 20) + 1); },
         "it holds 33554433 bytes, more than any rules file"},
        {"a file past 2 GiB", [](const std::string& path) { makeSparseFile(path, 3ull << 30); },
         "it holds 3221225472 bytes, more than any rules file"},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home_.path("hostile-" + std::to_string(++made) + ".dat");
        c.make(path);
        CWISPrRulesReaderExt reader;
        reader.SetKeyTable(testKeyHex());
        EXPECT_FALSE(reader.SetRulesFile(path.c_str()));
        EXPECT_FALSE(reader.IsWISPrSSID("Skarvent-Free"));
        EXPECT_EQ("1000", versionOf(reader));
        EXPECT_NE(readFile(log).find("rules file " + path + " is not read: " + c.cause + "\r\n"), std::string::npos)
            << readFile(log);
    }
    EXPECT_FALSE(pipes.waited());

    // A rules file, a missing one and a short one are read (or refused) as ever, without a line.
    std::filesystem::resize_file(log, 0);
    ASSERT_TRUE(reader_.SetRulesFile(good.c_str()));
    EXPECT_TRUE(reader_.IsWISPrSSID("Skarvent-Free"));
    EXPECT_FALSE(reader_.SetRulesFile(home_.path("missing.dat").c_str()));
    EXPECT_FALSE(reader_.SetRulesFile(rulesFile("<rules></rules>", "short.dat").c_str()));
    EXPECT_EQ(readFile(log).find("is not read"), std::string::npos) << readFile(log);
}

// `count` attributes named a0, a1, ... with empty values, each after a blank.
std::string attributes(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=''";
    return text;
}

// An entry for `ssid` holding elements nested so that the document nests `levels` deep.
std::string entryNested(const char* ssid, std::size_t levels)
{
    std::string text = "<a><ssid>" + std::string(ssid) + "</ssid>";
    for (std::size_t i = 2; i < levels; ++i) text += "<n>";
    for (std::size_t i = 2; i < levels; ++i) text += "</n>";
    return text + "</a>";
}

// A parse costs time by the square of one element's attributes: a document past the reader's
// bound on attributes or on nesting is refused before it is parsed, however its markup hides them,
// with a line in the engine's log, and the reader goes on without rules as after a damaged file
// (keeping the version of the last file it read). A document just within both bounds is read.
TEST_F(RulesReaderTest, ADocumentPastTheShapeBoundsIsRefusedBeforeItIsParsed)
{
    const std::string log = home_.path("engine.log");
    SetEngineLogFile(log);
    struct LogBack {
        ~LogBack() { SetEngineLogFile(""); }
    } logBack;
    const std::size_t mostAttributes = CWISPrRulesReader::MostAttributesOnAnElement;
    const std::size_t deepest = CWISPrRulesReader::DeepestNesting;
    const std::string entry = "<a><ssid>Skarvent-Free</ssid></a>";
    const struct {
        const char* name;
        std::string text;
        std::string cause;
    } cases[] = {
        {"the root with 80,000 attributes", "<rules" + attributes(80'000) + ">" + entry + "</rules>",
         "an element has 80000 attributes, more than any rules file"},
        {"an entry an attribute past the bound", "<rules><a" + attributes(mostAttributes + 1) + "><ssid>x</ssid></a></rules>",
         "an element has " + std::to_string(mostAttributes + 1) + " attributes, more than any rules file"},
        {"attributes after an instruction's first >",
         "<rules><?x > <b" + attributes(mostAttributes + 1) + "/> ?>" + entry + "</rules>",
         "an element has " + std::to_string(mostAttributes + 1) + " attributes, more than any rules file"},
        {"attributes after quoted values that hold > and /",
         "<rules><a v='>' w=\"/>\"" + attributes(mostAttributes - 1) + "/>" + entry + "</rules>",
         "an element has " + std::to_string(mostAttributes + 1) + " attributes, more than any rules file"},
        {"a rules-v2 root past the bound", "<rules-v2" + attributes(mostAttributes + 1) + ">" + entry + "</rules-v2>",
         "an element has " + std::to_string(mostAttributes + 1) + " attributes, more than any rules file"},
        {"an entry a level past the bound", "<rules>" + entryNested("Skarvent-Free", deepest + 1) + "</rules>",
         "its elements nest " + std::to_string(deepest + 1) + " deep, more than any rules file"},
        {"elements nested 100,000 deep", "<rules>" + entryNested("Skarvent-Free", 100'000) + "</rules>",
         "its elements nest 100000 deep, more than any rules file"},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(reader_.SetRulesFile(fixturePath("rules.dat").c_str()));
        const std::string path = rulesFile(c.text + std::string(300, ' '), "wide-" + std::to_string(++made) + ".dat");
        EXPECT_FALSE(reader_.SetRulesFile(path.c_str()));
        EXPECT_FALSE(reader_.IsWISPrSSID("Skarvent-Free"));
        EXPECT_FALSE(reader_.IsWISPrSSID("x"));
        EXPECT_EQ("3.1.7", versionOf(reader_));
        EXPECT_NE(readFile(log).find("rules file " + path + " is not read: " + c.cause + "\r\n"), std::string::npos)
            << readFile(log).substr(0, 2000);
    }

    std::filesystem::resize_file(log, 0);
    const std::string within = "<rules version=\"5.0\" ID=\"1000\"" + attributes(mostAttributes - 2) + ">" +
                               entryNested("Deep", deepest) + "<a" + attributes(mostAttributes) +
                               "><ssid>Wide</ssid></a></rules>";
    ASSERT_TRUE(reader_.SetRulesFile(rulesFile(within + std::string(300, ' '), "within.dat").c_str()));
    EXPECT_TRUE(reader_.IsWISPrSSID("Deep"));
    EXPECT_TRUE(reader_.IsWISPrSSID("Wide"));
    EXPECT_EQ("5.0", versionOf(reader_));
    EXPECT_EQ(readFile(log).find("is not read"), std::string::npos) << readFile(log);
}

TEST_F(RulesReaderTest, WithoutTheRightKeyTableNothingLoads)
{
    std::string otherKey = testKeyHex();
    otherKey[0] = otherKey[0] == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string hex;
        bool accepted;
    } cases[] = {
        {"none", "", false},
        {"too short", "00ff", false},
        {"not hexadecimal", std::string(511, '0') + "g", false},
        {"another table", otherKey, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWISPrRulesReaderExt reader;
        EXPECT_EQ(c.accepted, reader.SetKeyTable(c.hex));
        EXPECT_FALSE(reader.SetRulesFile(fixturePath("rules.dat").c_str()));
        EXPECT_FALSE(reader.IsWISPrSSID("Skarvent-Free"));
    }
    // A bad table given after a good one leaves the reader without one.
    EXPECT_FALSE(reader_.SetKeyTable("00ff"));
    EXPECT_FALSE(reader_.SetRulesFile(fixturePath("rules.dat").c_str()));
}

TEST_F(RulesReaderTest, LeadingNulBytesReadAsBlanks)
{
    std::string text(10, '\0');
    text += "<rules version=\"9\"><a><ssid>Nul</ssid></a>" + std::string(260, ' ') + "</rules>";
    ASSERT_TRUE(reader_.SetRulesFile(rulesFile(text).c_str()));
    EXPECT_TRUE(reader_.IsWISPrSSID("Nul"));
    EXPECT_EQ("9", versionOf(reader_));
}

TEST_F(RulesReaderTest, ANewFileReplacesTheOldAndAFailedOneKeepsTheLastVersion)
{
    ASSERT_TRUE(reader_.SetRulesFile(fixturePath("rules.dat").c_str()));
    ASSERT_TRUE(reader_.SetRulesFile(fixturePath("rules_v2.dat").c_str()));
    EXPECT_FALSE(reader_.IsWISPrSSID("Harbour Lounge"));
    EXPECT_TRUE(reader_.IsWISPrSSID("Fjord Net"));

    EXPECT_FALSE(reader_.SetRulesFile(home_.path("missing.dat").c_str()));
    EXPECT_FALSE(reader_.IsWISPrSSID("Fjord Net"));
    EXPECT_EQ("4.0.2", versionOf(reader_));
    EXPECT_EQ("2000", phoneBookIdOf(reader_));
}

TEST_F(RulesReaderTest, TextsAreCutToTheCallersLength)
{
    ASSERT_TRUE(reader_.SetRulesFile(fixturePath("rules.dat").c_str()));
    char prefix[4] = {'x', 'x', 'x', 'x'};
    char suffix[6] = {};
    ASSERT_TRUE(reader_.GetPrefixAndSuffix("Skarvent-Free", prefix, 3, suffix, 5));
    EXPECT_STREQ("SKV", prefix);
    EXPECT_STREQ("@skar", suffix);
}

}  // namespace
}  // namespace engine_test
