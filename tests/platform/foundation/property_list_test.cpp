#include "PropertyList.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FileManager.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

using Format = PropertyList::Format;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// One value of every kind, nested in both container kinds. Dates keep whole seconds in XML.
Value everyKind(double date) {
    return Value::dictionary({
        {"bool", true},
        {"false", false},
        {"integer", 42},
        {"negative", -7},
        {"large", std::int64_t(1) << 53},
        {"smallest", INT64_MIN},
        {"real", 0.1},
        {"tiny", 1.5e-300},
        {"whole real", 3.0},
        {"string", "hello, \xe4\xbd\xa0\xe5\xa5\xbd <&> \"'"},
        {"empty string", ""},
        {"data", Value(Value::Bytes{0, 1, 2, 0xff})},
        {"empty data", Value(Value::Bytes{})},
        {"date", Value::date(date)},
        {"array", Value::array({1, "two", Value::array({}), Value::dictionary({{"k", 2.5}})})},
        {"dictionary", Value::dictionary({{"nested", Value::dictionary({})}})},
    });
}

TEST(PropertyList, RoundTripsEveryKindInBothForms) {
    struct Case {
        Format format;
        Value value;
    };
    const std::vector<Case> cases = {
        {Format::Xml, everyKind(1700000000)},
        {Format::Binary, everyKind(1700000000.25)},
        {Format::Binary, Value::date(978307200.0 - 86400 * 365.25 * 30)},  // before 2001
        {Format::Xml, Value::array({"top-level array"})},
        {Format::Binary, Value("top-level string")},
        {Format::Xml, Value(7)},
        {Format::Binary, Value::dictionary({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        std::string error;
        const std::optional<std::string> bytes = PropertyList::serialize(c.value, c.format, &error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_EQ(bytes->rfind(c.format == Format::Xml ? "<?xml" : "bplist00", 0), 0u);
        const std::optional<Value> back = PropertyList::parse(*bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, c.value);
    }
}

TEST(PropertyList, ReadsAHandWrittenXmlList) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>UserName</key>
	<string>13800138000</string>
	<key>LastDate</key>
	<date>2014-01-01T00:00:00Z</date>
	<key>InBytes</key>
	<integer>123456789012</integer>
	<key>Rate</key>
	<real>0.5</real>
	<key>Connected</key>
	<true/>
	<key>Blob</key>
	<data>AAH+/w==</data>
	<key>Ids</key>
	<array><string>10</string><string>7</string></array>
</dict>
</plist>
)";
    const std::optional<Value> value = PropertyList::parse(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, Value::dictionary({
                          {"UserName", "13800138000"},
                          {"LastDate", Value::date(1388534400)},
                          {"InBytes", std::int64_t(123456789012)},
                          {"Rate", 0.5},
                          {"Connected", true},
                          {"Blob", Value(Value::Bytes{0, 1, 0xfe, 0xff})},
                          {"Ids", Value::array({"10", "7"})},
                      }));
}

TEST(PropertyList, DamagedInputReadsAsNothing) {
    const std::string xml = *PropertyList::serialize(everyKind(0), Format::Xml);
    const std::string binary = *PropertyList::serialize(everyKind(0), Format::Binary);
    const std::vector<std::string> cases = {
        "",
        "not a property list",
        "{\"json\": true}",
        xml.substr(0, xml.size() / 2),
        binary.substr(0, binary.size() - 10),
        "bplist00",
        std::string("bplist00\0\0\0\0", 12),
        "<plist><array></dict></plist>",
        "<plist><string>unterminated</plist>",
    };
    for (const std::string& bytes : cases) {
        std::string error;
        EXPECT_FALSE(PropertyList::parse(bytes, &error)) << bytes;
        EXPECT_FALSE(error.empty());
    }
}

// Input on which libplist itself would abort: dictionary keys that are not strings or hold NUL.
TEST(PropertyList, HostileKeysReadAsNothing) {
    const std::string binary = *PropertyList::serialize(Value::dictionary({{"a", "x"}}), Format::Binary);
    const std::size_t key = binary.find("Qa");
    ASSERT_NE(key, std::string::npos);
    std::string dataKey = binary;
    dataKey[key] = 'A';  // a data object of one byte
    std::string nulKey = binary;
    nulKey[key + 1] = '\0';
    const std::vector<std::string> cases = {
        dataKey,
        nulKey,
        "<plist><dict><key>a&#0;b</key><string>x</string></dict></plist>",
        "<plist><dict><key>a&#x000;</key><string>x</string></dict></plist>",
        std::string("<plist><dict><key>a\0b</key><string>x</string></dict></plist>", 60),
    };
    for (const std::string& bytes : cases) {
        std::string error;
        EXPECT_FALSE(PropertyList::parse(bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

// A binary list of `levels` arrays, each holding the next one twice, over an empty array: a file of
// about 3 bytes a level that stands for a tree of 2^(levels + 1) - 1 objects once expanded.
// `backToTop` makes the last array refer to the first instead (a cycle).
std::string sharedArrays(int levels, bool backToTop = false) {
    std::string bytes = "bplist00";
    std::string offsets;
    for (int i = 0; i < levels; ++i) {
        offsets += static_cast<char>(bytes.size());
        const char next = static_cast<char>(backToTop && i == levels - 1 ? 0 : i + 1);
        bytes += '\xa2';
        bytes += next;
        bytes += next;
    }
    offsets += static_cast<char>(bytes.size());
    bytes += '\xa0';
    const std::size_t table = bytes.size();
    bytes += offsets;
    const auto bigEndian = [&bytes](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    };
    bytes += std::string(6, '\0');
    bytes += '\x01';  // offset size
    bytes += '\x01';  // reference size
    bigEndian(static_cast<std::uint64_t>(levels) + 1);
    bigEndian(0);  // the top object
    bigEndian(table);
    return bytes;
}

TEST(PropertyList, SharedObjectsThatWouldExpandPastTheBoundReadAsNothing) {
    const std::optional<Value> small = PropertyList::parse(sharedArrays(10));
    ASSERT_TRUE(small);
    Value level = *small;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(level.size(), 2u);
        level = level[1];
    }
    EXPECT_EQ(level, Value::array({}));

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"22 levels, 130 bytes, 8 million objects", sharedArrays(22)},
        {"60 levels", sharedArrays(60)},
        {"a cycle", sharedArrays(3, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(PropertyList::parse(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PropertyList, ValuesWithoutAPropertyListFormFailToWrite) {
    const std::vector<Value> cases = {
        Value(),
        Value::array({1, Value()}),
        Value::dictionary({{"notices", Value::array({Value::dictionary({{"id", Value()}})})}}),
        Value::date(1e12),
    };
    for (const Value& value : cases) {
        for (Format format : {Format::Xml, Format::Binary}) {
            std::string error;
            EXPECT_FALSE(PropertyList::serialize(value, format, &error)) << value.description();
            EXPECT_FALSE(error.empty());
        }
    }
}

class PropertyListFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-plist-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

// Written anew or over a file an older version left readable to all, atomically or in place,
// the file ends owner-only.
TEST_F(PropertyListFileTest, WritesAndReadsOwnerOnlyFiles) {
    const std::vector<PropertyList::WriteOptions> cases = {
        {Format::Xml, true}, {Format::Binary, true}, {Format::Xml, false}, {Format::Binary, false}};
    int n = 0;
    for (const PropertyList::WriteOptions& options : cases) {
        for (const bool wideBefore : {false, true}) {
            const std::string path = root_ + "/state" + std::to_string(n++) + ".plist";
            SCOPED_TRACE(path);
            if (wideBefore) {
                std::ofstream(path) << "old";
                ::chmod(path.c_str(), 0644);
            }
            std::string error;
            ASSERT_TRUE(PropertyList::writeFile(path, everyKind(1700000000), options, &error)) << error;
            EXPECT_EQ(modeOf(path), 0600u);
            EXPECT_EQ(PropertyList::readFile(path, &error), everyKind(1700000000)) << error;
        }
    }
}

TEST_F(PropertyListFileTest, AFailedWriteLeavesTheOldFile) {
    const std::string path = root_ + "/notice.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, Value::array({"old"})));
    const std::string before = fileText(path);
    std::string error;
    EXPECT_FALSE(PropertyList::writeFile(path, Value::array({Value()}), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fileText(path), before);
}

// The file's inode: an atomic write gives the path a new one.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

TEST_F(PropertyListFileTest, AFileThatHoldsTheValueAlreadyIsNotWrittenAgain) {
    const std::string path = root_ + "/state.plist";
    const Value state = Value::dictionary({{"UserName", "13301234567"}, {"LastDate", 1700000000}});
    std::string error;
    ASSERT_TRUE(PropertyList::writeFileUnlessHeld(path, state, &error)) << error;  // no file yet
    EXPECT_EQ(PropertyList::readFile(path), state);
    const ino_t written = inodeOf(path);

    ASSERT_TRUE(PropertyList::writeFileUnlessHeld(path, state, &error)) << error;
    EXPECT_EQ(inodeOf(path), written);

    const Value changed = Value::dictionary({{"UserName", "13301234567"}, {"LastDate", 1700000060}});
    ASSERT_TRUE(PropertyList::writeFileUnlessHeld(path, changed, &error)) << error;
    EXPECT_NE(inodeOf(path), written);
    EXPECT_EQ(PropertyList::readFile(path), changed);

    EXPECT_FALSE(PropertyList::writeFileUnlessHeld(path, Value::array({Value()}), &error));
    EXPECT_EQ(PropertyList::readFile(path), changed);
}

TEST_F(PropertyListFileTest, MissingOrDamagedFilesReadAsNothing) {
    std::string error;
    EXPECT_FALSE(PropertyList::readFile(root_ + "/missing.plist", &error));
    EXPECT_NE(error.find("missing.plist"), std::string::npos);
    ASSERT_TRUE(FileManager::writeAtomically(root_ + "/bad.plist", std::string_view("<plist><arr")));
    error.clear();
    EXPECT_FALSE(PropertyList::readFile(root_ + "/bad.plist", &error));
    EXPECT_NE(error.find("bad.plist"), std::string::npos);
}

}  // namespace
}  // namespace fnd
