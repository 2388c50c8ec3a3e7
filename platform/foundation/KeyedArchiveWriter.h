#pragma once

// Private to KeyedArchive: lays a Value out as the "$objects" of a keyed archive.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PlistNode.h"

namespace fnd {

class KeyedArchiveWriter {
public:
    // The whole archive as a binary property list, or nothing with the cause in `error`.
    std::optional<std::string> archive(const Value& root, std::string* error);

private:
    std::optional<std::uint64_t> add(const Value& value, int depth);
    std::optional<std::uint64_t> addString(const std::string& s);
    std::optional<std::uint64_t> addInstance(const Value& value, int depth);
    // An object slot whose node is filled in later (containers come before their members).
    std::uint64_t reserve();
    std::uint64_t classReference(const char* name, std::initializer_list<const char*> superclasses);
    std::optional<plistnode::Owned> referenceArray(const Value::Array& items, int depth);

    std::vector<plistnode::Owned> objects_;
    std::map<std::string, std::uint64_t, std::less<>> strings_;
    std::map<std::string, std::uint64_t, std::less<>> classes_;
    // Arrays and dictionaries already laid out, by the address of their shared contents: a Value
    // that several places share (as a read archive's are) is written once and referred to from
    // each place, never copied into each.
    std::map<const void*, std::uint64_t> containers_;
    std::string error_;
};

}  // namespace fnd
