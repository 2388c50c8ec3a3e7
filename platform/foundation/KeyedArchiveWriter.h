#pragma once

// Private to KeyedArchive: lays a Value out as the "$objects" of a keyed archive.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BinaryPlistWriter.h"
#include "Value.h"

namespace fnd {

class KeyedArchiveWriter {
public:
    // The whole archive as a binary property list, or nothing with the cause in `error`.
    std::optional<std::string> archive(const Value& root, std::string* error);

private:
    // One entry of "$objects": a string, number, boolean or data standing as itself, an instance of
    // a class, or the description of a class. Texts and values point into the archived root (or
    // at literals), which outlives the writing.
    struct Entry {
        enum class Kind { Text, Scalar, Date, Array, Dictionary, Null, Class };
        Kind kind = Kind::Text;
        std::string_view text;                   // Text; Class: the class name
        const Value* scalar = nullptr;           // Scalar
        double time = 0;                         // Date: seconds since 2001
        std::vector<std::uint64_t> keys;         // Dictionary
        std::vector<std::uint64_t> members;      // Array, Dictionary
        std::uint64_t classUid = 0;              // instances
        std::vector<const char*> superclasses;   // Class
    };

    std::optional<std::uint64_t> add(const Value& value, int depth);
    std::uint64_t addString(std::string_view s);
    std::optional<std::uint64_t> addInstance(const Value& value, int depth);
    // An object slot whose entry is filled in later (containers come before their members).
    std::uint64_t reserve();
    std::uint64_t classReference(const char* name, std::initializer_list<const char*> superclasses);
    std::optional<std::vector<std::uint64_t>> references(const Value::Array& items, int depth);
    // The entry as its property-list objects, depth first.
    BinaryPlistWriter::Ref write(BinaryPlistWriter& out, const Entry& entry);
    BinaryPlistWriter::Ref writeUids(BinaryPlistWriter& out, const std::vector<std::uint64_t>& uids);

    std::vector<Entry> objects_;
    std::unordered_map<std::string_view, std::uint64_t> strings_;
    std::map<std::string_view, std::uint64_t> classes_;
    // Arrays and dictionaries already laid out, by the address of their shared contents: a Value
    // that several places share (as a read archive's are) is written once and referred to from
    // each place, never copied into each.
    std::map<const void*, std::uint64_t> containers_;
    std::string error_;
};

}  // namespace fnd
