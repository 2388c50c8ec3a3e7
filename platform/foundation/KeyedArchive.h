#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Value.h"

namespace fnd {

// The phone platform's keyed archives: a binary property list
//   {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID},
//    "$objects": ["$null", ...]}
// whose objects refer to each other by UID. Strings, numbers, booleans and data stand in
// "$objects" as they are; dictionaries (NS.keys / NS.objects), arrays (NS.objects), dates (NS.time,
// seconds since 2001) and nulls (NSNull) are instances of classes described by "$classname" and
// "$classes". Mutable strings (NS.string) and data (NS.data) are read as well, and archives in XML
// form (UIDs spelled {"CF$UID": n}) too. Dictionaries and arrays are written as NSMutableDictionary
// and NSMutableArray.
//
// Reading never fails loudly: a missing, empty, truncated or damaged archive, one with a reference
// out of range or a cycle, an unknown class, a dictionary key that is not a string, or a nil root
// all give nothing, with the cause in `error`.
class KeyedArchive {
public:
    static std::optional<std::string> archivedData(const Value& root, std::string* error = nullptr);
    static std::optional<Value> unarchiveObject(std::string_view bytes, std::string* error = nullptr);

    // Writes the archive owner-only (0600) and atomically: the file holds either its old content or
    // the whole new archive.
    static bool archiveRootObject(const Value& root, const std::string& path,
                                  std::string* error = nullptr);
    static std::optional<Value> unarchiveObjectWithFile(const std::string& path,
                                                        std::string* error = nullptr);
};

}  // namespace fnd
