#include "Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>

namespace fnd {

namespace {

const Value& nullValue() {
    static const Value null;
    return null;
}

const std::string& emptyString() {
    static const std::string empty;
    return empty;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view skipSpaces(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    return s.substr(i);
}

// The leading integer of a string ("  -42abc" -> -42), saturating at the int64 limits.
std::int64_t leadingInteger(std::string_view s) {
    s = skipSpaces(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    const std::uint64_t limit =
        negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (char c : s) {
        if (c < '0' || c > '9') break;
        const unsigned digit = unsigned(c - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) return magnitude == 0 ? 0 : -std::int64_t(magnitude - 1) - 1;
    return std::int64_t(magnitude);
}

// The leading decimal number of a string ("  3.5x" -> 3.5), 0 when there is none.
double leadingReal(std::string_view s) {
    s = skipSpaces(s);
    double result = 0;
    const char* first = s.data();
    if (!s.empty() && s[0] == '+') ++first;
    std::from_chars(first, s.data() + s.size(), result, std::chars_format::general);
    return result;
}

// Reals convert to integers the way a C cast would, but without undefined behaviour out of range.
std::int64_t truncateReal(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::string formatReal(double d) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void describe(const Value& value, std::string& out) {
    switch (value.type()) {
    case Value::Type::Null: out += "null"; break;
    case Value::Type::Bool: out += *value.asBool() ? "true" : "false"; break;
    case Value::Type::Integer: out += std::to_string(*value.asInteger()); break;
    case Value::Type::Real: out += formatReal(*value.asReal()); break;
    case Value::Type::String: appendQuoted(out, value.string()); break;
    case Value::Type::Data: {
        static const char digits[] = "0123456789abcdef";
        out += '<';
        for (std::uint8_t b : value.bytes()) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        out += '>';
        break;
    }
    case Value::Type::Date: out += '@' + formatReal(*value.asDate()); break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value& item : value.arrayItems()) {
            if (!first) out += ',';
            first = false;
            describe(item, out);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.dictionaryItems()) {
            if (!first) out += ',';
            first = false;
            appendQuoted(out, key);
            out += ':';
            describe(item, out);
        }
        out += '}';
        break;
    }
    }
}

}  // namespace

Value::Value(Array array) : storage_(std::make_shared<Array>(std::move(array))) {}

Value::Value(Dictionary dictionary)
    : storage_(std::make_shared<Dictionary>(std::move(dictionary))) {}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

Value Value::dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
    return Value(Dictionary(items));
}

Value Value::data(const void* bytes, std::size_t size) {
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    return Value(Bytes(begin, begin + (bytes ? size : 0)));
}

std::string_view Value::typeName() const {
    switch (type()) {
    case Type::Null: return "null";
    case Type::Bool: return "bool";
    case Type::Integer: return "integer";
    case Type::Real: return "real";
    case Type::String: return "string";
    case Type::Data: return "data";
    case Type::Date: return "date";
    case Type::Array: return "array";
    case Type::Dictionary: return "dictionary";
    }
    return "null";
}

std::optional<bool> Value::asBool() const {
    if (const bool* b = std::get_if<bool>(&storage_)) return *b;
    return std::nullopt;
}

std::optional<std::int64_t> Value::asInteger() const {
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage_)) return *i;
    return std::nullopt;
}

std::optional<double> Value::asReal() const {
    if (const double* d = std::get_if<double>(&storage_)) return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&storage_)) return double(*i);
    return std::nullopt;
}

std::optional<std::string> Value::asString() const {
    if (const std::string* s = std::get_if<std::string>(&storage_)) return *s;
    return std::nullopt;
}

std::optional<Value::Bytes> Value::asData() const {
    if (const Bytes* b = std::get_if<Bytes>(&storage_)) return *b;
    return std::nullopt;
}

std::optional<double> Value::asDate() const {
    if (const Date* d = std::get_if<Date>(&storage_)) return d->secondsSince1970;
    return std::nullopt;
}

const std::string& Value::string() const {
    if (const std::string* s = std::get_if<std::string>(&storage_)) return *s;
    return emptyString();
}

const Value::Bytes& Value::bytes() const {
    static const Bytes empty;
    if (const Bytes* b = std::get_if<Bytes>(&storage_)) return *b;
    return empty;
}

const Value::Array& Value::arrayItems() const {
    static const Array empty;
    if (const ArrayPtr* a = std::get_if<ArrayPtr>(&storage_)) return **a;
    return empty;
}

const Value::Dictionary& Value::dictionaryItems() const {
    static const Dictionary empty;
    if (const DictionaryPtr* d = std::get_if<DictionaryPtr>(&storage_)) return **d;
    return empty;
}

bool Value::boolValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(storage_);
    case Type::Integer: return std::get<std::int64_t>(storage_) != 0;
    case Type::Real: return std::get<double>(storage_) != 0;
    case Type::String: {
        std::string_view s = skipSpaces(string());
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
        while (!s.empty() && s[0] == '0') s.remove_prefix(1);
        if (s.empty()) return false;
        const char c = s[0];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return false;
    }
}

std::int64_t Value::integerValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(storage_) ? 1 : 0;
    case Type::Integer: return std::get<std::int64_t>(storage_);
    case Type::Real: return truncateReal(std::get<double>(storage_));
    case Type::String: return leadingInteger(string());
    default: return 0;
    }
}

double Value::doubleValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(storage_) ? 1 : 0;
    case Type::Integer: return double(std::get<std::int64_t>(storage_));
    case Type::Real: return std::get<double>(storage_);
    case Type::String: return leadingReal(string());
    default: return 0;
    }
}

std::string Value::stringValue() const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(storage_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<std::int64_t>(storage_));
    case Type::Real: return formatReal(std::get<double>(storage_));
    case Type::String: return string();
    default: return {};
    }
}

std::size_t Value::size() const {
    switch (type()) {
    case Type::String: return string().size();
    case Type::Data: return bytes().size();
    case Type::Array: return arrayItems().size();
    case Type::Dictionary: return dictionaryItems().size();
    default: return 0;
    }
}

const Value& Value::get(std::string_view key) const {
    const Dictionary& items = dictionaryItems();
    const auto it = items.find(key);
    return it == items.end() ? nullValue() : it->second;
}

bool Value::contains(std::string_view key) const {
    const Dictionary& items = dictionaryItems();
    return items.find(key) != items.end();
}

const Value& Value::at(std::size_t index) const {
    const Array& items = arrayItems();
    return index < items.size() ? items[index] : nullValue();
}

const Value& Value::operator[](int index) const {
    return index < 0 ? nullValue() : at(static_cast<std::size_t>(index));
}

Value::Dictionary& Value::mutableDictionary() {
    DictionaryPtr* d = std::get_if<DictionaryPtr>(&storage_);
    if (!d) {
        storage_ = std::make_shared<Dictionary>();
        d = std::get_if<DictionaryPtr>(&storage_);
    } else if (d->use_count() > 1) {
        *d = std::make_shared<Dictionary>(**d);
    }
    return **d;
}

Value::Array& Value::mutableArray() {
    ArrayPtr* a = std::get_if<ArrayPtr>(&storage_);
    if (!a) {
        storage_ = std::make_shared<Array>();
        a = std::get_if<ArrayPtr>(&storage_);
    } else if (a->use_count() > 1) {
        *a = std::make_shared<Array>(**a);
    }
    return **a;
}

void Value::set(std::string key, Value value) {
    mutableDictionary().insert_or_assign(std::move(key), std::move(value));
}

bool Value::remove(std::string_view key) {
    if (!contains(key)) return false;
    Dictionary& items = mutableDictionary();
    items.erase(items.find(key));
    return true;
}

void Value::append(Value value) { mutableArray().push_back(std::move(value)); }

bool operator==(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case Value::Type::Array: {
        const auto& x = std::get<Value::ArrayPtr>(a.storage_);
        const auto& y = std::get<Value::ArrayPtr>(b.storage_);
        return x == y || *x == *y;
    }
    case Value::Type::Dictionary: {
        const auto& x = std::get<Value::DictionaryPtr>(a.storage_);
        const auto& y = std::get<Value::DictionaryPtr>(b.storage_);
        return x == y || *x == *y;
    }
    default: return a.storage_ == b.storage_;
    }
}

std::string Value::description() const {
    std::string out;
    describe(*this, out);
    return out;
}

void PrintTo(const Value& value, std::ostream* os) { *os << value.description(); }

}  // namespace fnd
