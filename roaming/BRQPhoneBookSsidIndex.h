#pragma once

#include "Regex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The phone book's distinct SSID values prepared for resolving the current network's SSID: the
// values in one array, a table of them by their ASCII lower-case form (the first value in
// ascending order kept for each form) and the values that read as regular expressions, compiled
// once, in ascending order. Built in one pass over the list, in time and memory proportional to
// it: the table is an array of value numbers (open addressing, at most half full), so neither a
// lower-case copy nor a node per value is made. Read-only once built, so several threads may
// resolve at once. The phone-book manager keeps one per file and builds a new one when the file
// changes.
class BRQPhoneBookSsidIndex {
public:
    // `values`: the distinct SSIDs in ascending order.
    explicit BRQPhoneBookSsidIndex(std::vector<std::string> values);

    // The value equal to the SSID ignoring ASCII letter case, else the first pattern value (in
    // ascending order) whose first match, ignoring letter case, covers the whole SSID.
    std::optional<std::string> resolve(const std::string& ssid) const;

private:
    // Enters value `number` (`hash`: the hash of its lower-case form), values being entered in ascending order.
    void insert(std::size_t number, std::uint64_t hash);
    // Where the walk for a hash starts.
    std::size_t firstSlot(std::uint64_t hash) const;
    // The slot of the value equal to `ssid` ignoring ASCII letter case (true), else the empty slot
    // where such a value would go (false). `hash` is the hash of its ASCII lower-case form.
    std::pair<std::size_t, bool> findSlot(std::string_view ssid, std::uint64_t hash) const;

    std::vector<std::string> values_;
    // Each slot: 0 when empty, else 32 bits of the lower-case form's hash and, below them, the
    // value's number plus one.
    std::vector<std::uint64_t> slots_;
    std::vector<std::pair<std::uint32_t, fnd::Regex>> patterns_;
};
