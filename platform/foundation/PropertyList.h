#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Value.h"

namespace fnd {

// Property lists in XML or binary form. libplist reads both and writes XML; the binary form is
// written by BinaryPlistWriter, in time linear in the size of the value and byte for byte as libplist
// writes it. Values map one to one, with these limits:
// - null has no property-list form: writing a value that holds one fails;
// - dates keep whole seconds in XML and microseconds in binary, and must lie within 68 years of
//   2001 (other dates fail to write);
// - a keyed-archive reference (UID) read from a binary list becomes the dictionary
//   {"CF$UID": n}, as XML lists spell it;
// - a string is cut at its first NUL character, and in binary lists a byte that is not part of
//   valid UTF-8 is written as U+FFFD.
// Nothing here throws; failures come back as an empty result or false with a message in `error`.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    struct WriteOptions {
        Format format = Format::Xml;
        // Write a temporary file, flush it and rename it over the target. Either way the file
        // ends owner-only (0600).
        bool atomic = true;
    };

    // Reads either form (detected from the first bytes).
    static std::optional<Value> parse(std::string_view bytes, std::string* error = nullptr);
    static std::optional<std::string> serialize(const Value& value, Format format,
                                                std::string* error = nullptr);

    // A missing, unreadable or damaged file gives nothing.
    static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
    static bool writeFile(const std::string& path, const Value& value, const WriteOptions& options,
                          std::string* error = nullptr);
    static bool writeFile(const std::string& path, const Value& value, std::string* error = nullptr) {
        return writeFile(path, value, WriteOptions{}, error);
    }
    // Writes `value` (XML, atomically) unless the file already holds exactly what would be
    // written: a state saved again unchanged costs no durable write.
    static bool writeFileUnlessHeld(const std::string& path, const Value& value, std::string* error = nullptr);
};

}  // namespace fnd
