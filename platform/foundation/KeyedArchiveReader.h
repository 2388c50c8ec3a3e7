#pragma once

// Private to KeyedArchive: turns the "$objects" of a keyed archive back into a Value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlistNode.h"
#include "ReadingBudget.h"

namespace fnd {

class KeyedArchiveReader {
public:
    // The archive's whole property list, and what reading its file may still take once libplist
    // built it; both must outlive the reader.
    KeyedArchiveReader(plist_t archive, plistnode::ReadingBudget& budget);

    // The root object, or nothing with the cause in error(). An object referred to from several
    // places is decoded once and shared, but counts in each place against the budget, as a Value
    // and its copy of a text (ReadingBudget.h): a Value is walked, compared and written as the tree
    // it stands for. Each object decoded counts once more for the copy the reader keeps.
    std::optional<Value> root();
    const std::string& error() const { return error_; }

private:
    enum class State : std::uint8_t { Fresh, Decoding, Done };

    // A decoded object and what it costs in one place.
    struct Decoded {
        Value value;
        std::uint64_t cost = 0;
    };

    std::optional<Decoded> object(std::uint64_t uid, int depth);
    std::optional<Decoded> decode(plist_t node, int depth);
    std::optional<Decoded> decodeInstance(plist_t node, int depth);
    std::optional<Decoded> objectArray(plist_t instance, int depth);
    std::optional<Decoded> dictionary(plist_t instance, int depth);
    // The members of an instance's list of references (its "NS.objects" or "NS.keys").
    std::optional<std::vector<plist_t>> references(plist_t instance, const char* key);
    std::optional<std::string> className(plist_t instance);
    // Adds `part` to `total`; false (with the cause in error()) when the sum passes the budget.
    bool count(std::uint64_t& total, std::uint64_t part);
    std::nullopt_t fail(std::string message);

    plist_t archive_;
    plistnode::ReadingBudget& budget_;
    // The members of "$objects", indexed by UID.
    std::vector<plist_t> objects_;
    std::vector<State> state_;
    std::vector<Decoded> decoded_;
    std::string error_;
};

}  // namespace fnd
