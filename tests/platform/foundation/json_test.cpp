#include "Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fnd {
namespace {

TEST(Json, ParsesEveryKind) {
    struct Case {
        std::string text;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"null", Value()},
        {"true", Value(true)},
        {"42", Value(42)},
        {"-9223372036854775808", Value(INT64_MIN)},
        {"9223372036854775807", Value(INT64_MAX)},
        {"18446744073709551615", Value(18446744073709551615.0)},
        {"1.0", Value(1.0)},
        {"2.5e3", Value(2500.0)},
        {R"("a\"b\u00e9\ud83d\ude00")", Value("a\"b\xc3\xa9\xf0\x9f\x98\x80")},
        {"\"\xe4\xbd\xa0\xe5\xa5\xbd\"", Value("\xe4\xbd\xa0\xe5\xa5\xbd")},
        {R"( {"result": 0, "list": [1, "x", {"k": null}], "empty": {}, "none": []} )",
         Value::dictionary({{"result", 0},
                            {"list", Value::array({1, "x", Value::dictionary({{"k", Value()}})})},
                            {"empty", Value::dictionary({})},
                            {"none", Value::array({})}})},
        {R"({"a": 1, "a": 2})", Value::dictionary({{"a", 2}})},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<Value> value = Json::parse(c.text, &error);
        ASSERT_TRUE(value) << c.text << ": " << error;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
}

TEST(Json, ReportsBadText) {
    const std::vector<std::string> cases = {
        "",
        "   ",
        "{",
        "[1,]",
        "{'a': 1}",
        "{\"a\" 1}",
        "nul",
        "1 2",
        "\"unterminated",
        "\"\xff\xfe\"",
        "[" + std::string(600, '[') + std::string(601, ']'),
        "{\"a\":" + std::string(1000, '[') ,
    };
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_FALSE(Json::parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Json, AcceptsNestingUpToTheLimit) {
    const std::string text = std::string(512, '[') + std::string(512, ']');
    EXPECT_TRUE(Json::parse(text));
}

TEST(Json, WritesCompactOrPrettyText) {
    const Value value = Value::dictionary({{"b", Value::array({1, 2.5, "x"})}, {"a", true}, {"n", Value()}});
    EXPECT_EQ(Json::write(value), R"({"a":true,"b":[1,2.5,"x"],"n":null})");
    EXPECT_EQ(Json::write(value, true),
              "{\n  \"a\": true,\n  \"b\": [\n    1,\n    2.5,\n    \"x\"\n  ],\n  \"n\": null\n}");
    EXPECT_EQ(Json::parse(Json::write(value, true)), value);
}

TEST(Json, WritesDataDatesAndOddValuesInTheirDocumentedForm) {
    struct Case {
        Value value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Value(Value::Bytes{'h', 'i', '!', 0xff}), R"("aGkh/w==")"},
        {Value(Value::Bytes{}), R"("")"},
        {Value::date(1388534400.5), "1388534400.5"},
        {Value(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Value(INFINITY), "null"},
        {Value("bad \xff utf-8"), "\"bad \xef\xbf\xbd utf-8\""},
        {Value("line\nbreak \xe4\xbd\xa0"), "\"line\\nbreak \xe4\xbd\xa0\""},
        {Value(1.0), "1.0"},
        {Value(-3), "-3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Json::write(c.value), c.text) << c.value.description();
}

}  // namespace
}  // namespace fnd
