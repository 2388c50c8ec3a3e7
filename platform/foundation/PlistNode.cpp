#include "PlistNode.h"

#include "PlistInputCheck.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace fnd::plistnode {

namespace {

template <typename Char>
struct FreeC {
    void operator()(Char* p) const { std::free(p); }
};

plist_t newDate(double secondsSince1970) {
    const std::optional<DateParts> parts = dateParts(secondsSince1970);
    return parts ? plist_new_date(parts->seconds, parts->micros) : nullptr;
}

double dateSeconds1970(plist_t node) {
    std::int32_t seconds = 0;
    std::int32_t micros = 0;
    plist_get_date_val(node, &seconds, &micros);
    // libplist hands the microseconds without sign; they share the sign of the seconds.
    const double fraction = std::abs(micros) / 1e6;
    return kSeconds1970To2001 + seconds + (seconds < 0 ? -fraction : fraction);
}

// Whether every dictionary key is a key node (walked with a stack of its own; acceptableInput()
// bounded the nesting already).
bool keysWellFormed(plist_t root) {
    std::vector<plist_t> pending{root};
    while (!pending.empty()) {
        const plist_t node = pending.back();
        pending.pop_back();
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_ARRAY) {
            for (plist_t item : items(node)) pending.push_back(item);
            continue;
        }
        if (type != PLIST_DICT) continue;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            plist_t value = nullptr;
            // Asking for the value only: fetching the key would abort on a key of another kind.
            plist_dict_next_item(node, it, nullptr, &value);
            if (!value) break;
            plist_t key = plist_dict_item_get_key(value);
            if (!key || plist_get_node_type(key) != PLIST_KEY) {
                std::free(it);
                return false;
            }
            pending.push_back(value);
        }
        std::free(it);
    }
    return true;
}

}  // namespace

std::optional<DateParts> dateParts(double secondsSince1970) {
    const double since2001 = secondsSince1970 - kSeconds1970To2001;
    if (!std::isfinite(since2001)) return std::nullopt;
    double whole = std::trunc(since2001);
    if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    std::int64_t micros = std::llround((since2001 - whole) * 1e6);
    if (micros >= 1000000 || micros <= -1000000) {
        whole += micros > 0 ? 1 : -1;
        micros = 0;
        if (whole > std::numeric_limits<std::int32_t>::max() || whole < std::numeric_limits<std::int32_t>::min()) {
            return std::nullopt;
        }
    }
    return DateParts{static_cast<std::int32_t>(whole), static_cast<std::int32_t>(micros)};
}

Owned parse(std::string_view bytes, ReadingBudget& budget, Reading reading, std::string* refusal) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    if (!acceptableInput(bytes, budget, reading, refusal)) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    Owned owned(root);
    if (!owned || !keysWellFormed(owned.get())) return nullptr;
    return owned;
}

std::vector<plist_t> items(plist_t array) {
    std::vector<plist_t> result;
    result.reserve(plist_array_get_size(array));
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        if (!item) break;
        result.push_back(item);
    }
    std::free(it);
    return result;
}

std::string toXml(plist_t node) {
    char* text = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &text, &length);
    std::unique_ptr<char, FreeC<char>> owned(text);
    return text ? std::string(text, length) : std::string();
}

std::optional<Value> fromScalar(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Property-list integers are signed 64-bit; libplist hands their bits as unsigned.
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Value(s ? std::string(s, length) : std::string());
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* d = plist_get_data_ptr(node, &length);
        return Value::data(d, d ? length : 0);
    }
    case PLIST_DATE: return Value::date(dateSeconds1970(node));
    default: return std::nullopt;
    }
}

plist_t toScalar(const Value& value) {
    switch (value.type()) {
    case Value::Type::Bool: return plist_new_bool(*value.asBool() ? 1 : 0);
    case Value::Type::Integer: return plist_new_uint(static_cast<std::uint64_t>(*value.asInteger()));
    case Value::Type::Real: return plist_new_real(*value.asReal());
    case Value::Type::String: return plist_new_string(value.string().c_str());
    case Value::Type::Data: {
        const Value::Bytes& bytes = value.bytes();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Type::Date: return newDate(*value.asDate());
    default: return nullptr;
    }
}

}  // namespace fnd::plistnode
