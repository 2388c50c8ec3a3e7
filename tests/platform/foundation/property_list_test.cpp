#include "PropertyList.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "FileManager.h"
#include "HostileLists.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;
namespace hostile = test_support::hostile;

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

// The reason given names what the bytes are: random bytes are no property list, whatever bytes
// they hold.
TEST(PropertyList, RefusalsSayWhatTheInputIs) {
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"random bytes with a NUL", std::string("\x93\x00\x17\xfe garbage", 13), "not a property list"},
        {"random bytes", "\x93\x17\xfe garbage", "not a property list"},
        {"an XML list with a NUL", std::string("<plist><string>a\0b</string></plist>", 36),
         "property list refused: a NUL character in an XML property list"},
        {"an XML list with a NUL, after a byte-order mark", std::string("\xef\xbb\xbf\n<plist>\0</plist>", 20),
         "property list refused: a NUL character in an XML property list"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(PropertyList::parse(c.bytes, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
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

std::string bigEndian(std::uint64_t value, int width) {
    std::string bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    return bytes;
}

// An array of `count` references, each `width` bytes, to object `member`.
std::string arrayOf(std::uint64_t count, std::uint64_t member, int width) {
    std::string bytes = count < 15 ? std::string(1, static_cast<char>(0xa0 | count)) : "\xaf\x13" + bigEndian(count, 8);
    for (std::uint64_t i = 0; i < count; ++i) bytes += bigEndian(member, width);
    return bytes;
}

// A binary list of `objects` (encoded, their references `width` bytes wide) whose offset table
// names, entry by entry, the object `named[entry]`: several entries may name one stored object.
// Entry 0 is the top.
std::string binaryList(const std::vector<std::string>& objects, const std::vector<std::size_t>& named, int width) {
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const std::uint64_t table = bytes.size();
    const int offsetWidth = table < 0x10000 ? 2 : 4;
    for (const std::size_t object : named) bytes += bigEndian(offsets[object], offsetWidth);
    bytes += std::string(6, '\0');
    bytes += static_cast<char>(offsetWidth);
    bytes += static_cast<char>(width);
    bytes += bigEndian(named.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return bytes;
}

// The top array holds `aliases` entries of the offset table that all name one array of `members`
// members: the array is stored once and stands in the tree `aliases` times.
std::string aliasedArray(std::size_t aliases, std::size_t members) {
    std::string top = "\xaf\x13" + bigEndian(aliases, 8);
    for (std::size_t i = 1; i <= aliases; ++i) top += bigEndian(i, 2);
    std::vector<std::size_t> named{0};
    named.insert(named.end(), aliases, 1);
    named.push_back(2);
    return binaryList({top, arrayOf(members, aliases + 1, 2), "\x09"}, named, 2);
}

// Fifteen dictionaries that start three bytes apart and read their keys from one another: each
// holds 254 keys (objects 223, 16 and 254, all naming the text "k"), so checking them reads far
// more than the file holds.
std::string overlappingDictionaries() {
    std::string top = "\xaf\x10\x0f";
    for (char member = 1; member <= 15; ++member) top += member;
    std::vector<std::string> objects{top};
    objects.insert(objects.end(), 15, "\xdf\x10\xfe");
    std::string rest;
    for (int i = 0; i < 170; ++i) rest += "\xdf\x10\xfe";
    objects.push_back(rest);
    objects.push_back("\x51k");
    std::vector<std::size_t> named{0};
    for (std::size_t piece = 1; piece <= 15; ++piece) named.push_back(piece);
    named.insert(named.end(), 256 - named.size(), 17);
    return binaryList(objects, named, 1);
}

// A data object whose count says it holds about 2^64 bytes, which the file does not: alone as the
// top object, or in an array after a text, where the two sizes added would wrap around to a small
// number.
std::string forgedData(bool afterAText) {
    const std::string data = "\x4f\x13" + bigEndian(~std::uint64_t(0) - 1, 8);
    if (!afterAText) return binaryList({data}, {0}, 1);
    return binaryList({"\xa2\x01\x02", "\x53" "abc", data}, {0, 1, 2}, 1);
}

// Writers share equal texts and numbers (libplist and ours do): such lists are read whole.
TEST(PropertyList, ListsThatShareAsWritersDoAreRead) {
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"a text of 1 KiB in 2000 places", Value(Value::Array(2000, Value(std::string(1024, 't'))))},
        {"one number in 100,000 places", Value(Value::Array(100'000, Value(7)))},
        // Shared only as far as readers allow, then written again.
        {"a text of 16 KiB in 2000 places", Value(Value::Array(2000, Value(std::string(16 * 1024, 't'))))},
        {"a key of 8 KiB in 4000 dictionaries",
         Value(Value::Array(4000, Value::dictionary({{std::string(8 * 1024, 'k'), 1}})))},
        // Each place costs readers about 300 bytes but takes one in the file: the number and the
        // text are written again once sharing them would pass what readers allow.
        {"one number in 300,000 places", Value(Value::Array(300'000, Value(7)))},
        {"a text of 64 bytes in 300,000 places", Value(Value::Array(300'000, Value(std::string(64, 't'))))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> bytes = PropertyList::serialize(c.value, Format::Binary);
        ASSERT_TRUE(bytes);
        std::string error;
        EXPECT_EQ(PropertyList::parse(*bytes, &error), c.value) << error;
    }
    // A list within the bound that shares arrays as well.
    const std::optional<Value> small = PropertyList::parse(sharedArrays(10));
    ASSERT_TRUE(small);
    Value level = *small;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(level.size(), 2u);
        level = level[1];
    }
    EXPECT_EQ(level, Value::array({}));
}

// A small file whose reading takes far more memory than its size allows (libplist copies a shared
// object into each place that refers to it), or whose objects overlap so that checking them reads
// far more than the file, is refused before libplist reads it.
TEST(PropertyList, ObjectsSharedOrOverlappingPastTheBoundReadAsNothing) {
    const struct {
        const char* name;
        std::string bytes;
        const char* refusal;
    } cases[] = {
        {"22 levels, 130 bytes, 8 million objects", sharedArrays(22), "bytes of memory"},
        {"60 levels", sharedArrays(60), "bytes of memory"},
        {"36 KB naming one array of 6000 members 6000 times", aliasedArray(6000, 6000), "bytes of memory"},
        {"a text of 64 KiB in 4096 places", hostile::sharedTextList(4096, 64 * 1024), "bytes of memory"},
        // A text libplist copies into each place, and a Value copies once more: 900 MB.
        {"3 MB: a 64-byte text in 3 million places", hostile::sharedTextList(3'000'000, 64), "bytes of memory"},
        {"1 MB: a number in a million places",
         binaryList({arrayOf(1'000'000, 1, 1), "\x10\x07"}, {0, 1}, 1), "bytes of memory"},
        {"dictionaries that overlap", overlappingDictionaries(), "overlap"},
        {"a cycle", sharedArrays(3, true), "cycle"},
        {"a data object of 2^64 bytes", forgedData(false), "damaged"},
        {"a data object of 2^64 bytes after a text", forgedData(true), "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(PropertyList::parse(c.bytes, &error));
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
    EXPECT_LT(aliasedArray(6000, 6000).size(), 37'000u);
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A binary list whose top array holds a chain of 300 arrays and another of 300 whose last member
// is the first chain: 601 levels deep, though each chain alone is within the limit.
std::string chainUnderChain() {
    std::vector<std::string> objects{"\xa2" + bigEndian(1, 2) + bigEndian(301, 2)};
    for (std::size_t i = 1; i < 300; ++i) objects.push_back("\xa1" + bigEndian(i + 1, 2));
    objects.push_back("\xa0");
    for (std::size_t i = 301; i < 600; ++i) objects.push_back("\xa1" + bigEndian(i + 1, 2));
    objects.push_back("\xa1" + bigEndian(1, 2));
    std::vector<std::size_t> named(objects.size());
    for (std::size_t i = 0; i < named.size(); ++i) named[i] = i;
    return binaryList(objects, named, 2);
}

// libplist reads a binary list and frees any list recursively, a level of the machine stack for
// each level of nesting (90,000 levels exhaust the stack): nesting past 512 levels is refused before
// libplist sees the bytes, in XML counting closing tags only where libplist reads them as such.
TEST(PropertyList, NestingPastTheLimitReadsAsNothing) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a binary list 90,000 levels deep", hostile::nestedBinaryList(90'000)},
        {"a binary list 513 levels deep", hostile::nestedBinaryList(513)},
        {"a binary list sharing one chain of arrays below another", chainUnderChain()},
        {"an XML list 180,000 levels deep", hostile::nestedXmlList(180'000)},
        {"XML dictionaries 513 levels deep", hostile::nestedXmlList(513, "<dict><key>k</key>", "</dict>")},
        {"XML lists in a first array that closes itself",
         "<plist><array/>" + repeated("<array>", 512) + repeated("</array>", 512) + "</plist>"},
        {"closing tags in comments", hostile::nestedXmlList(600, "<array><!-- </array> -->")},
        {"closing tags in CDATA sections", hostile::nestedXmlList(600, "<array><string><![CDATA[</array>]]></string>")},
        {"closing tags in quoted instructions", hostile::nestedXmlList(600, "<array><?pi \"?></array>\" ?>")},
        {"closing tags in quoted attributes", hostile::nestedXmlList(600, "<array name=\"></array>\">")},
        {"closing tags in document types", hostile::nestedXmlList(600, "<array><!DOCTYPE x [ </array> ]>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(PropertyList::parse(c.bytes, &error));
        EXPECT_EQ(error, "property list refused: nested more than 512 levels deep");
    }
}

// Values nested 512 levels deep are written in both forms and read back; one level more fails to
// write. XML that only looks deeper reads as it is.
TEST(PropertyList, NestingUpToTheLimitReadsBack) {
    Value nested = Value::dictionary({{"innermost", Value::array()}});
    for (int level = 2; level < 512; ++level) nested = Value::array({nested});
    for (const Format format : {Format::Xml, Format::Binary}) {
        std::string error;
        const std::optional<std::string> bytes = PropertyList::serialize(nested, format, &error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_EQ(PropertyList::parse(*bytes, &error), nested) << error;
        EXPECT_FALSE(PropertyList::serialize(Value::array({nested}), format, &error));
        EXPECT_EQ(error, "value nested more than 512 levels deep for a property list");
    }
    Value arrays = Value::array();
    for (int level = 1; level < 512; ++level) arrays = Value::array({arrays});
    const struct {
        const char* name;
        std::string bytes;
        Value value;
    } cases[] = {
        {"512 levels", hostile::nestedXmlList(512, "<array>\n", "</array>\n"), arrays},
        {"1000 arrays that close themselves", "<plist><array>" + repeated("<array/>", 1000) + "</array></plist>",
         Value(Value::Array(1000, Value::array()))},
        {"comments and instructions between members",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><!-- first --><array></array><?pi x?>"
         "<dict><key>a</key><string><![CDATA[<b>]]></string></dict></array></plist>",
         Value::array({Value::array(), Value::dictionary({{"a", "<b>"}})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(PropertyList::parse(c.bytes, &error), c.value) << error;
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
