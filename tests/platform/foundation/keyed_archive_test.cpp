#include "KeyedArchive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "FileManager.h"
#include "HostileLists.h"
#include "PropertyList.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(TIVORO_SOURCE_DIR) + "/tests/platform/foundation/fixtures/";

Value uid(std::int64_t n) { return Value::dictionary({{"CF$UID", n}}); }

Value classDescription(const char* name) {
    return Value::dictionary({{"$classname", name}, {"$classes", Value::array({name, "NSObject"})}});
}

// An archive in XML form (UIDs spelled {"CF$UID": n}), for building damaged layouts by hand.
std::string xmlArchive(Value::Array objects, Value root = uid(1)) {
    objects.insert(objects.begin(), Value("$null"));
    return *PropertyList::serialize(Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                                       {"$version", 100000},
                                                       {"$top", Value::dictionary({{"root", root}})},
                                                       {"$objects", Value(std::move(objects))}}),
                                    PropertyList::Format::Xml);
}

Value everyKind() {
    return Value::dictionary({
        {"CFG_UserName", "13800138000"},
        {"CFG_Password", "pass\xe5\xaf\x86\xe7\xa0\x81"},
        {"CFG_LEFTTIME", 3600},
        {"CFG_lefttime_date", std::int64_t(1700000000123)},
        {"negative", -1},
        {"real", 0.1},
        {"whole real", 2.0},
        {"yes", true},
        {"no", false},
        {"data", Value(Value::Bytes{0, 0xff, 0x10})},
        {"empty data", Value(Value::Bytes{})},
        {"date", Value::date(1388534400.5)},
        {"old date", Value::date(-1e9)},
        {"far date", Value::date(1e10)},
        {"null", Value()},
        {"list", Value::array({"13800138000", "13800138000", Value::array({}), Value::dictionary({})})},
        {"empty", ""},
    });
}

TEST(KeyedArchive, RoundTripsEveryKind) {
    const std::vector<Value> cases = {
        everyKind(),
        Value::array({everyKind(), everyKind()}),
        Value("a plain string root"),
        Value(12),
        Value::date(0),
        Value(Value::Bytes{1}),
        Value::array({}),
    };
    for (const Value& value : cases) {
        SCOPED_TRACE(value.description());
        std::string error;
        const std::optional<std::string> bytes = KeyedArchive::archivedData(value, &error);
        ASSERT_TRUE(bytes) << error;
        const std::optional<Value> back = KeyedArchive::unarchiveObject(*bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, value);
    }
}

TEST(KeyedArchive, WritesThePhoneLayout) {
    const std::string bytes = *KeyedArchive::archivedData(
        Value::dictionary({{"CFG_UserName", "u"}, {"when", Value::date(978307200 + 10)}}));
    ASSERT_EQ(bytes.rfind("bplist00", 0), 0u);
    const Value archive = *PropertyList::parse(bytes);
    EXPECT_EQ(archive["$archiver"], Value("NSKeyedArchiver"));
    EXPECT_EQ(archive["$version"], Value(100000));
    const Value& objects = archive["$objects"];
    EXPECT_EQ(objects[0], Value("$null"));

    auto object = [&](const Value& reference) { return objects[int(reference["CF$UID"].integerValue())]; };
    const Value root = object(archive["$top"]["root"]);
    EXPECT_EQ(object(root["$class"])["$classname"], Value("NSMutableDictionary"));
    EXPECT_EQ(object(root["$class"])["$classes"],
              Value::array({"NSMutableDictionary", "NSDictionary", "NSObject"}));
    ASSERT_EQ(root["NS.keys"].size(), 2u);
    EXPECT_EQ(object(root["NS.keys"][0]), Value("CFG_UserName"));
    EXPECT_EQ(object(root["NS.objects"][0]), Value("u"));
    const Value date = object(root["NS.objects"][1]);
    EXPECT_EQ(object(date["$class"])["$classname"], Value("NSDate"));
    EXPECT_EQ(date["NS.time"], Value(10.0));
}

TEST(KeyedArchive, ReadsArchivesMadeInThePhoneLayout) {
    std::string error;
    const std::optional<Value> account =
        KeyedArchive::unarchiveObjectWithFile(kFixtures + "account_record.data", &error);
    ASSERT_TRUE(account) << error;
    EXPECT_EQ(*account, Value::dictionary({
                            {"CFG_City", "440000"},
                            {"CFG_EXPIRETIME", 1735660800},
                            {"CFG_LEFTTIME", -3600},
                            {"CFG_Password", "pass\xe5\xaf\x86\xe7\xa0\x81"},
                            {"CFG_UserName", "13800138000"},
                            {"checked", true},
                            {"history", Value::array({"440000", Value(Value::Bytes{0x10, 0x20}), "440000"})},
                            {"ratio", 0.75},
                            {"token", Value(Value::Bytes{0, 1, 0xfe, 0xff})},
                            {"updated", Value::date(1388534400.5)},
                        }));

    const std::optional<Value> trust = KeyedArchive::unarchiveObjectWithFile(kFixtures + "trust_list.data", &error);
    ASSERT_TRUE(trust) << error;
    EXPECT_EQ(*trust, Value::array({"13800138000", "0755123456"}));
}

TEST(KeyedArchive, EveryTruncationReadsAsNothing) {
    const std::string bytes = *KeyedArchive::archivedData(everyKind());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::string error;
        EXPECT_FALSE(KeyedArchive::unarchiveObject(std::string_view(bytes).substr(0, length), &error))
            << "length " << length;
        EXPECT_FALSE(error.empty());
    }
}

TEST(KeyedArchive, DamagedLayoutsReadAsNothing) {
    const Value array = classDescription("NSArray");
    const Value dictionary = classDescription("NSDictionary");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"a cycle", xmlArchive({Value::dictionary({{"NS.objects", Value::array({uid(1)})}, {"$class", uid(2)}}), array})},
        {"a longer cycle",
         xmlArchive({Value::dictionary({{"NS.objects", Value::array({uid(2)})}, {"$class", uid(3)}}),
                     Value::dictionary({{"NS.objects", Value::array({uid(1)})}, {"$class", uid(3)}}), array})},
        {"a member out of range",
         xmlArchive({Value::dictionary({{"NS.objects", Value::array({uid(99)})}, {"$class", uid(2)}}), array})},
        {"a root out of range", xmlArchive({Value("x")}, uid(5))},
        {"a class out of range", xmlArchive({Value::dictionary({{"NS.objects", Value::array({})}, {"$class", uid(7)}})})},
        {"a nil root", xmlArchive({Value("x")}, uid(0))},
        {"no root reference", xmlArchive({Value("x")}, Value(1))},
        {"an unknown class",
         xmlArchive({Value::dictionary({{"$class", uid(2)}}), classDescription("UIColor")})},
        {"an instance without class", xmlArchive({Value::dictionary({{"NS.objects", Value::array({})}})})},
        {"a key that is not a string",
         xmlArchive({Value::dictionary({{"NS.keys", Value::array({uid(3)})}, {"NS.objects", Value::array({uid(3)})},
                                        {"$class", uid(2)}}),
                     dictionary, Value(5)})},
        {"unpaired keys",
         xmlArchive({Value::dictionary({{"NS.keys", Value::array({uid(3)})}, {"NS.objects", Value::array({})},
                                        {"$class", uid(2)}}),
                     dictionary, Value("k")})},
        {"members that are not references",
         xmlArchive({Value::dictionary({{"NS.objects", Value::array({"inline"})}, {"$class", uid(2)}}), array})},
        {"a plain property list", *PropertyList::serialize(Value::array({1}), PropertyList::Format::Binary)},
        {"another archiver",
         *PropertyList::serialize(Value::dictionary({{"$archiver", "Other"}, {"$objects", Value::array({"$null"})},
                                                     {"$top", Value::dictionary({{"root", uid(0)}})}}),
                                  PropertyList::Format::Xml)},
        {"random bytes", std::string("\x01\x02garbage\xff", 11)},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(KeyedArchive::unarchiveObject(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

// An archive of `levels` arrays, each holding the next one twice, over `leaf`: a file that grows
// with the levels and stands for 2^levels leaves.
std::string sharedArrays(int levels, const Value& leaf = Value("leaf")) {
    Value::Array objects;
    const std::int64_t arrayClass = levels + 2;
    for (std::int64_t i = 1; i <= levels; ++i) {
        objects.push_back(Value::dictionary({{"NS.objects", Value::array({uid(i + 1), uid(i + 1)})}, {"$class", uid(arrayClass)}}));
    }
    objects.push_back(leaf);
    objects.push_back(classDescription("NSArray"));
    return xmlArchive(objects);
}

TEST(KeyedArchive, SharedMembersAreDecodedOnceAndStayShared) {
    const std::optional<Value> root = KeyedArchive::unarchiveObject(sharedArrays(10));
    ASSERT_TRUE(root);
    Value level = *root;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(level.size(), 2u);
        EXPECT_EQ(&level[0].arrayItems(), &level[1].arrayItems()) << "level " << i;
        level = level[1];
    }
    EXPECT_EQ(level, Value("leaf"));
}

// A small archive may share objects so that the tree it stands for is far larger than the file:
// every walk of the Value (writing it, comparing it) would take that long, and every reference to
// a text copies the text. Such an archive is refused, by the same budget as binary lists.
TEST(KeyedArchive, SharedMembersThatExpandPastTheBudgetAreRefused) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"60 levels of arrays, 2^60 leaves", sharedArrays(60)},
        {"20 levels of arrays, a million leaves", sharedArrays(20)},
        {"a text of 64 KiB in 1024 places", sharedArrays(10, Value(std::string(64 * 1024, 'x')))},
        // libplist copies the reference object into each place and the reader the text (700 MB).
        {"3 MB: a 64-byte text in 3 million places", test_support::hostile::sharedTextArchive(3'000'000, 64)},
        {"a 64-byte text in 3 million places of a list", test_support::hostile::sharedTextList(3'000'000, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(KeyedArchive::unarchiveObject(c.bytes, &error));
        EXPECT_NE(error.find("bytes of memory"), std::string::npos) << error;
    }
}

// A read archive's members shared within the budget are written out in each place they stand,
// as readers count them in each place: the archive written reads back as the value, and writing
// that again gives the same file.
TEST(KeyedArchive, SharedMembersAreWrittenInEachPlace) {
    const std::optional<Value> value = KeyedArchive::unarchiveObject(sharedArrays(10));
    ASSERT_TRUE(value);
    std::string error;
    const std::optional<std::string> bytes = KeyedArchive::archivedData(*value, &error);
    ASSERT_TRUE(bytes) << error;
    const std::optional<Value> back = KeyedArchive::unarchiveObject(*bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, *value);
    EXPECT_EQ(KeyedArchive::archivedData(*back), bytes);

    // A value built in memory the same way.
    Value shared = Value::array({"x"});
    const Value both = Value::array({shared, shared, Value::array({"x"})});
    const std::optional<std::string> written = KeyedArchive::archivedData(both);
    ASSERT_TRUE(written);
    EXPECT_EQ(KeyedArchive::unarchiveObject(*written), both);
}

// Values whose copies share their contents (a Value's containers are shared by its copies) or
// repeat one long text: every archive written reads back whole, within the reader's budget.
TEST(KeyedArchive, EveryArchiveWrittenReadsBack) {
    const Value record = Value::dictionary({{"CFG_UserName", "13800138000"}, {"CFG_Password", "pw"},
                                            {"CFG_City", "440000"}, {"CFG_LEFTTIME", 3600},
                                            {"CFG_EXPIRETIME", 1735660800}, {"checked", true},
                                            {"ratio", 0.75}, {"token", Value(Value::Bytes{0, 1})},
                                            {"updated", Value::date(1388534400)}, {"note", Value()}});
    const std::string longText(16 * 1024, 't');
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"one 10-entry dictionary in 1,000 places", Value(Value::Array(1000, record))},
        {"one 10-entry dictionary in 10,000 places", Value(Value::Array(10'000, record))},
        {"a list of 100 such dictionaries in 100 places", Value(Value::Array(100, Value(Value::Array(100, record))))},
        {"a text of 16 KiB in 2,000 places", Value(Value::Array(2000, Value(longText)))},
        {"a text of 16 KiB under 2,000 keys",
         [&] {
             Value::Dictionary entries;
             for (int i = 0; i < 2000; ++i) entries.emplace("key" + std::to_string(i), longText);
             return Value(std::move(entries));
         }()},
        {"a key of 8 KiB in 4,000 dictionaries",
         Value(Value::Array(4000, Value::dictionary({{std::string(8 * 1024, 'k'), 1}})))},
        // Each place costs readers far more than the reference it takes: the text is given an
        // entry again, and references written again, once sharing would pass what readers allow.
        {"a short text in 300,000 places", Value(Value::Array(300'000, Value("13800138000")))},
        {"a text of 64 bytes in 300,000 places", Value(Value::Array(300'000, Value(std::string(64, 't'))))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<std::string> bytes = KeyedArchive::archivedData(c.value, &error);
        ASSERT_TRUE(bytes) << error;
        const std::optional<Value> back = KeyedArchive::unarchiveObject(*bytes, &error);
        EXPECT_TRUE(back && *back == c.value) << error;
    }
    // Long texts written alike (a byte that is not UTF-8 comes back as U+FFFD) in many places.
    Value::Array written;
    Value::Array read;
    for (int i = 0; i < 2000; ++i) {
        written.emplace_back(longText + std::string(1, static_cast<char>(0x80 + i % 64)));
        read.emplace_back(longText + "\xef\xbf\xbd");
    }
    std::string error;
    const std::optional<std::string> bytes = KeyedArchive::archivedData(Value(std::move(written)), &error);
    ASSERT_TRUE(bytes) << error;
    EXPECT_EQ(KeyedArchive::unarchiveObject(*bytes, &error), Value(std::move(read))) << error;
}

class KeyedArchiveFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-archive-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

TEST_F(KeyedArchiveFileTest, FilesAreOwnerOnlyAndMissingOnesReadAsNothing) {
    const std::string path = root_ + "/Config.data";
    std::string error;
    EXPECT_FALSE(KeyedArchive::unarchiveObjectWithFile(path, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(KeyedArchive::archiveRootObject(everyKind(), path, &error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(KeyedArchive::unarchiveObjectWithFile(path), everyKind());

    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view()));
    EXPECT_FALSE(KeyedArchive::unarchiveObjectWithFile(path, &error));
}

// What the program writes, it reads back: an archive, or a property list, past what a read takes
// (here 40 records of 1 MiB) is not written; the file keeps the last one written, which reads back.
TEST_F(KeyedArchiveFileTest, AnArchivePastWhatAReadTakesIsNotWrittenAndTheOldOneStays) {
    const std::string path = root_ + "/MultipleAccount.data";
    const Value kept = Value::array({Value::dictionary({{"CFG_UserName", "13300000000"}, {"CFG_Password", "pw"}})});
    ASSERT_TRUE(KeyedArchive::archiveRootObject(kept, path));
    Value::Array records;
    for (int i = 0; i < 40; ++i)
        records.push_back(Value::dictionary({{"CFG_UserName", std::to_string(13300000001LL + i)},
                                             {"token", Value(Value::Bytes(1 << 20, static_cast<std::uint8_t>(i)))}}));
    const Value tooLarge(std::move(records));

    std::string error;
    EXPECT_FALSE(KeyedArchive::archiveRootObject(tooLarge, path, &error));
    EXPECT_NE(error.find("a read takes; the old file is kept"), std::string::npos) << error;
    for (const bool atomic : {true, false}) {
        error.clear();
        EXPECT_FALSE(PropertyList::writeFile(path, tooLarge, {PropertyList::Format::Binary, atomic}, &error));
        EXPECT_NE(error.find("a read takes"), std::string::npos) << error;
    }
    EXPECT_EQ(KeyedArchive::unarchiveObjectWithFile(path, &error), kept) << error;
}

}  // namespace
}  // namespace fnd
