#pragma once

// Private to KeyedArchive: turns the "$objects" of a keyed archive back into a Value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlistInputCheck.h"
#include "PlistNode.h"

namespace fnd {

class KeyedArchiveReader {
public:
    // The archive's whole property list, read from `fileBytes` bytes; its "$objects" must outlive
    // the reader.
    KeyedArchiveReader(plist_t archive, std::size_t fileBytes);

    // The root object, or nothing with the cause in error(). An object referred to from several
    // places is decoded once and shared, but counts in each place against the budget of the file
    // (plistnode::ExpansionBudget): a Value is walked, compared and written as the tree it stands
    // for.
    std::optional<Value> root();
    const std::string& error() const { return error_; }

private:
    enum class State : std::uint8_t { Fresh, Decoding, Done };

    // A decoded object and what it stands for.
    struct Decoded {
        Value value;
        plistnode::Expansion expansion;
    };

    std::optional<Decoded> object(std::uint64_t uid, int depth);
    std::optional<Decoded> decode(plist_t node, int depth);
    std::optional<Decoded> decodeInstance(plist_t node, int depth);
    std::optional<Decoded> objectArray(plist_t array, int depth);
    std::optional<Decoded> dictionary(plist_t instance, int depth);
    std::optional<std::string> className(plist_t instance);
    // Adds `part` to `total`; false (with the cause in error()) when the sum passes the budget.
    bool count(plistnode::Expansion& total, const plistnode::Expansion& part);
    std::nullopt_t fail(std::string message);

    plist_t archive_;
    plistnode::ExpansionBudget budget_;
    // The members of "$objects", indexed by UID.
    std::vector<plist_t> objects_;
    std::vector<State> state_;
    std::vector<Decoded> decoded_;
    std::string error_;
};

}  // namespace fnd
