#pragma once

// Private helpers of the property-list and keyed-archive codecs over libplist's C nodes. Included
// only by their .cpp files.

#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PlistInputCheck.h"
#include "Value.h"

namespace fnd::plistnode {

struct Free {
    void operator()(plist_t node) const { plist_free(node); }
};
// A node tree that owns its children.
using Owned = std::unique_ptr<void, Free>;

// Parses an XML or binary property list (detected from its first bytes); empty when the bytes are
// not one, when acceptableInput() refuses them (reading them as `reading` says within `budget`,
// charged with what libplist builds) or when a dictionary key is not a key node (libplist's lookups
// would abort on it). What acceptableInput() refused goes to `refusal` (if given).
Owned parse(std::string_view bytes, ReadingBudget& budget, Reading reading, std::string* refusal = nullptr);
// The members of an array, in order.
std::vector<plist_t> items(plist_t array);
std::string toXml(plist_t node);

// A date as property lists hold it: whole seconds since 2001 (within the range of int32, about 68
// years either way) and microseconds of the same sign; nothing for a date out of that range.
struct DateParts {
    std::int32_t seconds = 0;
    std::int32_t micros = 0;
    double secondsSince2001() const { return seconds + micros / 1e6; }
};
std::optional<DateParts> dateParts(double secondsSince1970);

// The scalar kinds (bool, integer, real, string, data, date) in both directions. fromScalar gives
// nothing for other kinds, toScalar gives nullptr for other kinds and for dates that libplist cannot
// hold (more than 68 years from 2001).
std::optional<Value> fromScalar(plist_t node);
plist_t toScalar(const Value& value);

// Seconds between 1970-01-01 and 2001-01-01, the reference date of property lists.
inline constexpr double kSeconds1970To2001 = 978307200.0;

}  // namespace fnd::plistnode
