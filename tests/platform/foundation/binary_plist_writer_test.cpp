// The binary property lists and keyed archives written by BinaryPlistWriter: they read back as the
// value written, and libplist (which wrote them before) reading and writing them again gives the
// very same bytes, so files written now are the files written before.

#include "BinaryPlistWriter.h"
#include "KeyedArchive.h"
#include "PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace fnd {
namespace {

using Format = PropertyList::Format;

// The bytes libplist writes for the tree it reads from `bytes`.
std::string rewrittenByLibplist(const std::string& bytes) {
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (root == nullptr) return "(libplist cannot read it)";
    char* out = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    plist_free(root);
    std::string rewritten(out, length);
    std::free(out);
    return rewritten;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xf];
        text += ' ';
    }
    return text;
}

Value strings(int count, const std::string& prefix) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i) list.append(prefix + std::to_string(i));
    return list;
}

// An account list of `count` records.
Value accounts(int count) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i) {
        list.append(Value::dictionary({{"CFG_UserName", std::to_string(13300000000 + i)},
                                       {"CFG_Password", "pw" + std::to_string(i % 7)},
                                       {"CFG_City", "440000"},
                                       {"CFG_LEFTTIME", 3600 * i}}));
    }
    return list;
}

struct Shape {
    const char* name;
    Value value;
};

void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

std::vector<Shape> shapes() {
    return {
        {"Integers", Value::array({0, 1, 255, 256, 65535, 65536, std::int64_t(4294967295), std::int64_t(4294967296),
                                   -1, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max(), 255, 65536})},
        {"Reals", Value::array({0.5, 0.1, 1.0, -0.0, 3.0e38, 1.0e300, 1.0e-45, 16777217.0,
                                std::numeric_limits<double>::infinity(), 0.1, 0.5})},
        {"Booleans", Value::array({true, false, true, false})},
        {"Dates", Value::array({Value::date(1700000000.25), Value::date(978307200), Value::date(978307200 - 86400.5),
                                Value::date(1700000000.25)})},
        {"Texts", Value::array({"", "a", "fourteen chars", "fifteen chars..", "sixteen chars...",
                                "\xe5\x85\x8d\xe8\xb4\xb9", "\xf0\x9f\x98\x80 and more", "a", "\xe5\x85\x8d\xe8\xb4\xb9",
                                std::string(300, 'x')})},
        {"Data", Value::array({Value(Value::Bytes{}), Value(Value::Bytes{1, 2}), Value(Value::Bytes(15, 7)),
                               Value(Value::Bytes{1, 2}), Value(Value::Bytes(300, 9))})},
        {"KeysAndEqualStrings", Value::dictionary({{"a", "b"}, {"b", "a"}, {"c", Value::dictionary({{"a", "a"}})}})},
        {"EmptyContainers", Value::array({Value::array(), Value::dictionary(), Value::array()})},
        {"Nested", Value::dictionary({{"list", Value::array({Value::array({Value::array({1})}), Value::dictionary({{"k", 2}})})},
                                      {"x", Value::dictionary({{"y", Value::dictionary({{"z", "deep"}})}})}})},
        {"A255ObjectArray", strings(254, "s")},
        {"A256ObjectArray", strings(255, "s")},
        {"A257ObjectArray", strings(256, "s")},
        {"AListLongerThan65535Objects", strings(70000, "")},
        {"OffsetsPast64KiB", Value::array({Value(Value::Bytes(70000, 1)), "after"})},
        {"AccountList", accounts(300)},
        {"TopLevelString", Value("alone")},
        {"TopLevelInteger", Value(7)},
    };
}

class BinaryPropertyListShapes : public testing::TestWithParam<Shape> {};

TEST_P(BinaryPropertyListShapes, ReadBackAndAreTheBytesLibplistWrites) {
    const Value& value = GetParam().value;
    std::string error;
    const std::optional<std::string> bytes = PropertyList::serialize(value, Format::Binary, &error);
    ASSERT_TRUE(bytes) << error;
    ASSERT_EQ(bytes->rfind("bplist00", 0), 0u);
    const std::optional<Value> back = PropertyList::parse(*bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, value);
    const std::string rewritten = rewrittenByLibplist(*bytes);
    if (bytes->size() < 4096) {
        EXPECT_EQ(hex(*bytes), hex(rewritten));
    } else {
        EXPECT_TRUE(*bytes == rewritten) << "first difference at byte "
                                         << std::mismatch(bytes->begin(), bytes->end(), rewritten.begin()).first - bytes->begin();
    }
}

TEST_P(BinaryPropertyListShapes, AsKeyedArchivesReadBackAndAreTheBytesLibplistWrites) {
    const Value& value = GetParam().value;
    std::string error;
    const std::optional<std::string> bytes = KeyedArchive::archivedData(value, &error);
    ASSERT_TRUE(bytes) << error;
    const std::optional<Value> back = KeyedArchive::unarchiveObject(*bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, value);
    EXPECT_TRUE(*bytes == rewrittenByLibplist(*bytes));
}

INSTANTIATE_TEST_SUITE_P(Shapes, BinaryPropertyListShapes, testing::ValuesIn(shapes()),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

TEST(BinaryPropertyList, NotANumberIsWrittenInDoublePrecision) {
    const std::optional<std::string> bytes =
        PropertyList::serialize(Value(std::numeric_limits<double>::quiet_NaN()), Format::Binary);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[8]), 0x23);
    const std::optional<Value> back = PropertyList::parse(*bytes);
    ASSERT_TRUE(back && back->isReal());
    EXPECT_TRUE(std::isnan(*back->asReal()));
    EXPECT_EQ(*bytes, rewrittenByLibplist(*bytes));
}

// Texts that UTF-16 cannot carry as they are, or that readers refuse.
TEST(BinaryPropertyList, TextsAreWrittenAsReadersTakeThem) {
    const struct {
        const char* name;
        std::string written;
        std::string read;
    } cases[] = {
        {"a byte that is not UTF-8", "a\xff" "b", "a\xef\xbf\xbd" "b"},
        {"a cut sequence at the end", "ab\xe5\x85", "ab\xef\xbf\xbd\xef\xbf\xbd"},
        {"an overlong form", "\xc0\xaf!", "\xef\xbf\xbd\xef\xbf\xbd!"},
        {"an encoded surrogate", "\xed\xa0\x80\xe5\x85\x8d", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xe5\x85\x8d"},
        {"a NUL character", std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value written = Value::dictionary({{c.written, c.written}});
        const std::optional<std::string> bytes = PropertyList::serialize(written, Format::Binary);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(PropertyList::parse(*bytes), Value::dictionary({{c.read, c.read}}));
    }
}

// A keyed archive holds each text once, but texts that are written alike (cut at a NUL, bad bytes
// replaced, or the archive's own class names) are still one object, as libplist writes them.
TEST(BinaryPropertyList, KeyedArchivesShareTextsWrittenAlike) {
    const struct {
        const char* name;
        Value value;
    } cases[] = {
        {"the archive's own names", Value::array({"NSObject", "$null", "NSMutableArray", "NSKeyedArchiver", "NSArray"})},
        {"bad bytes replaced alike", Value::array({"a\xff", "a\xfe", "\xe5\x85"})},
        {"texts cut at NUL", Value::array({"ab", std::string("ab\0c", 4), std::string("ab\0d", 4)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> bytes = KeyedArchive::archivedData(c.value);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(hex(*bytes), hex(rewrittenByLibplist(*bytes)));
    }
}

TEST(BinaryPlistWriter, ContainersMustBeFilledInBeforeTheFileIsWritten) {
    BinaryPlistWriter out;
    const BinaryPlistWriter::Ref array = out.reserve();
    out.addString("member");
    EXPECT_THROW(out.finish(array), std::logic_error);

    BinaryPlistWriter again;
    const BinaryPlistWriter::Ref dictionary = again.reserve();
    const BinaryPlistWriter::Ref key = again.addKey("k");
    const std::vector<BinaryPlistWriter::Ref> keys{key};
    EXPECT_THROW(again.fillDictionary(dictionary, keys, {}), std::logic_error);
    EXPECT_THROW(again.fillArray(key, {}), std::logic_error);
}

}  // namespace
}  // namespace fnd
