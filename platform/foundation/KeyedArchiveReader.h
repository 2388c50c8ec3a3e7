#pragma once

// Private to KeyedArchive: turns the "$objects" of a keyed archive back into a Value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlistNode.h"

namespace fnd {

class KeyedArchiveReader {
public:
    // The archive's whole property list; its "$objects" must outlive the reader.
    explicit KeyedArchiveReader(plist_t archive);

    // The root object, or nothing with the cause in error().
    std::optional<Value> root();
    const std::string& error() const { return error_; }

private:
    enum class State : std::uint8_t { Fresh, Decoding, Done };

    std::optional<Value> object(std::uint64_t uid, int depth);
    std::optional<Value> decode(plist_t node, int depth);
    std::optional<Value> decodeInstance(plist_t node, int depth);
    std::optional<Value> objectArray(plist_t array, int depth);
    std::optional<Value> dictionary(plist_t instance, int depth);
    std::optional<std::string> className(plist_t instance);
    std::nullopt_t fail(std::string message);

    plist_t archive_;
    // The members of "$objects", indexed by UID.
    std::vector<plist_t> objects_;
    std::vector<State> state_;
    std::vector<Value> decoded_;
    std::string error_;
};

}  // namespace fnd
