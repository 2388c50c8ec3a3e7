#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace fnd {

// A property-list style value: null, bool, integer (int64), real (double), string (UTF-8), data
// (bytes), date (seconds since 1970-01-01 UTC), array, or dictionary with string keys.
//
// - Dictionaries are kept ORDERED BY KEY (byte-wise), so iteration and every writer (JSON, property
//   lists, keyed archives) are deterministic.
// - Copies are cheap: arrays and dictionaries are shared between copies and copied on first write.
// - Reading is safe on any kind: the strict accessors (asBool, asInteger, ...) return nothing on
//   another kind; the lenient ones (boolValue, integerValue, ...) convert the way the phone
//   platform's number and string objects do and fall back to 0 / false / empty; get() and at()
//   return a null Value when the key or index is missing.
// - Equality is strict: kinds must match (1 != 1.0, true != 1); dictionaries compare key by key.
class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;
    using Bytes = std::vector<std::uint8_t>;
    // A point in time, seconds since 1970-01-01 UTC.
    struct Date {
        double secondsSince1970 = 0;
        friend bool operator==(const Date&, const Date&) = default;
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : storage_(b) {}
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                   !std::is_same_v<T, char>,
                               int> = 0>
    Value(T i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(double d) : storage_(d) {}
    Value(float f) : storage_(static_cast<double>(f)) {}
    Value(const char* s) : storage_(std::string(s ? s : "")) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(Bytes bytes) : storage_(std::move(bytes)) {}
    Value(Date date) : storage_(date) {}
    Value(Array array);
    Value(Dictionary dictionary);

    // Value::array({1, "two", 3.0}) and Value::dictionary({{"a", 1}, {"b", "x"}}).
    static Value array(std::initializer_list<Value> items = {});
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {});
    static Value data(const void* bytes, std::size_t size);
    static Value date(double secondsSince1970) { return Value(Date{secondsSince1970}); }

    Type type() const { return static_cast<Type>(storage_.index()); }
    // A short name of the kind ("null", "bool", "integer", "real", "string", "data", "date",
    // "array", "dictionary") for messages.
    std::string_view typeName() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Strict accessors: the value when it is of that kind (asReal also takes an integer).
    std::optional<bool> asBool() const;
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asReal() const;
    std::optional<std::string> asString() const;
    std::optional<Bytes> asData() const;
    // Seconds since 1970 of a date.
    std::optional<double> asDate() const;

    // References to the contents, empty when of another kind (no copy).
    const std::string& string() const;
    const Bytes& bytes() const;
    const Array& arrayItems() const;
    const Dictionary& dictionaryItems() const;

    // Lenient conversions in the manner of the phone platform's number and string objects:
    // numbers convert between each other (reals truncate towards zero); a string yields its
    // leading number ("42abc" -> 42, "  3.5" -> 3.5) and boolValue() is true for a string starting
    // with Y, y, T, t or a digit 1-9; anything else gives 0 / false.
    bool boolValue() const;
    std::int64_t integerValue() const;
    double doubleValue() const;
    // A string as is; numbers in decimal ("1", "2.5", bools as "1"/"0"); anything else empty.
    std::string stringValue() const;

    // Number of elements of an array or dictionary, bytes of data or a string; 0 otherwise.
    std::size_t size() const;
    bool empty() const { return size() == 0; }

    // Dictionary lookup: the value under `key`, a null Value when missing or not a dictionary.
    const Value& get(std::string_view key) const;
    const Value& operator[](std::string_view key) const { return get(key); }
    const Value& operator[](const char* key) const { return get(key); }
    bool contains(std::string_view key) const;
    // Array element: a null Value when out of range or not an array.
    const Value& at(std::size_t index) const;
    const Value& operator[](std::size_t index) const { return at(index); }
    const Value& operator[](int index) const;

    // Mutation. A Value that is not a dictionary (or array) becomes an empty one first.
    void set(std::string key, Value value);
    bool remove(std::string_view key);  // true when the key was present
    void append(Value value);
    Dictionary& mutableDictionary();
    Array& mutableArray();

    friend bool operator==(const Value& a, const Value& b);

    // Compact readable text for logs and test failures (JSON-like; data as <hex>, dates as
    // @seconds).
    std::string description() const;

private:
    using ArrayPtr = std::shared_ptr<Array>;
    using DictionaryPtr = std::shared_ptr<Dictionary>;
    // The order follows Type.
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Date, ArrayPtr,
                 DictionaryPtr>
        storage_;
};

// Lets GoogleTest print values in failure messages.
void PrintTo(const Value& value, std::ostream* os);

}  // namespace fnd
