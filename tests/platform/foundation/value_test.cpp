#include "Value.h"

#include <gtest/gtest.h>

namespace fnd {
namespace {

TEST(Value, DefaultIsNullAndReadsSafelyAsEveryKind) {
    const Value v;
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(v.asBool());
    EXPECT_FALSE(v.asInteger());
    EXPECT_FALSE(v.asString());
    EXPECT_EQ(v.string(), "");
    EXPECT_EQ(v.integerValue(), 0);
    EXPECT_TRUE(v.get("missing").isNull());
    EXPECT_TRUE(v.at(3).isNull());
    EXPECT_EQ(v.size(), 0u);
}

TEST(Value, ConstructionPicksTheKind) {
    struct Case {
        Value value;
        Value::Type type;
    };
    const std::vector<Case> cases = {
        {Value(nullptr), Value::Type::Null},
        {Value(true), Value::Type::Bool},
        {Value(42), Value::Type::Integer},
        {Value(std::int64_t(1) << 40), Value::Type::Integer},
        {Value(42u), Value::Type::Integer},
        {Value(2.5), Value::Type::Real},
        {Value("text"), Value::Type::String},
        {Value(std::string("text")), Value::Type::String},
        {Value(Value::Bytes{1, 2}), Value::Type::Data},
        {Value::date(10), Value::Type::Date},
        {Value::array({1, "two"}), Value::Type::Array},
        {Value::dictionary({{"a", 1}}), Value::Type::Dictionary},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.type(), c.type) << c.value.description();
    }
}

TEST(Value, StrictAccessorsAnswerOnlyTheirKind) {
    EXPECT_EQ(Value(7).asInteger(), 7);
    EXPECT_EQ(Value(7).asReal(), 7.0);
    EXPECT_FALSE(Value(7.5).asInteger());
    EXPECT_FALSE(Value("7").asInteger());
    EXPECT_FALSE(Value(1).asBool());
    EXPECT_EQ(Value::date(5.5).asDate(), 5.5);
    EXPECT_FALSE(Value(5.5).asDate());
    EXPECT_EQ(Value(Value::Bytes{9}).asData(), Value::Bytes{9});
}

TEST(Value, LenientConversionsFollowNumberAndStringRules) {
    struct Case {
        Value value;
        bool boolean;
        std::int64_t integer;
        double real;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Value("42abc"), true, 42, 42, "42abc"},
        {Value("  -3.75"), true, -3, -3.75, "  -3.75"},
        {Value("YES"), true, 0, 0, "YES"},
        {Value("no"), false, 0, 0, "no"},
        {Value("0"), false, 0, 0, "0"},
        {Value("99999999999999999999"), true, INT64_MAX, 1e20, "99999999999999999999"},
        {Value(true), true, 1, 1, "1"},
        {Value(-2.9), true, -2, -2.9, "-2.9"},
        {Value(1e300), true, INT64_MAX, 1e300, "1e+300"},
        {Value(12), true, 12, 12, "12"},
        {Value::array({1}), false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_EQ(c.value.boolValue(), c.boolean);
        EXPECT_EQ(c.value.integerValue(), c.integer);
        EXPECT_DOUBLE_EQ(c.value.doubleValue(), c.real);
        EXPECT_EQ(c.value.stringValue(), c.text);
    }
}

TEST(Value, DictionaryIsOrderedByKeyAndEditable) {
    Value d;
    d.set("b", 2);
    d.set("a", "one");
    d.set("c", Value::array({true}));
    ASSERT_TRUE(d.isDictionary());
    std::vector<std::string> keys;
    for (const auto& [key, item] : d.dictionaryItems()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d["a"].string(), "one");
    EXPECT_TRUE(d.contains("b"));
    EXPECT_TRUE(d.remove("b"));
    EXPECT_FALSE(d.remove("b"));
    EXPECT_TRUE(d["b"].isNull());
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d["c"][0], Value(true));
}

TEST(Value, CopiesAreIndependentAfterAWrite) {
    Value original = Value::dictionary({{"list", Value::array({1, 2})}});
    Value copy = original;
    copy.mutableDictionary()["list"].append(3);
    copy.set("extra", 1);
    EXPECT_EQ(original, Value::dictionary({{"list", Value::array({1, 2})}}));
    EXPECT_EQ(copy["list"].size(), 3u);
    EXPECT_NE(original, copy);
}

TEST(Value, EqualityIsStrictAboutKinds) {
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value(0.0), Value::date(0));
    EXPECT_NE(Value(""), Value());
    EXPECT_EQ(Value::array({1, "x"}), Value::array({1, "x"}));
    EXPECT_EQ(Value::dictionary({{"k", Value::Bytes{1}}}), Value::dictionary({{"k", Value::Bytes{1}}}));
}

TEST(Value, MutatingAnotherKindReplacesIt) {
    Value v = 5;
    v.append("x");
    EXPECT_EQ(v, Value::array({"x"}));
    v.set("k", 1);
    EXPECT_EQ(v, Value::dictionary({{"k", 1}}));
}

}  // namespace
}  // namespace fnd
