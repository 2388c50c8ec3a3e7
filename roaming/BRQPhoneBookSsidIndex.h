#pragma once

#include "Regex.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The phone book's distinct SSID values prepared for resolving the current network's SSID: the
// values keyed by their ASCII lower-case form (the first value in ascending order kept for each
// key) and the values that read as regular expressions, compiled once, in ascending order.
// Built from one read of the SSID list; the phone-book manager keeps one per file and builds a new
// one when the file changes.
class BRQPhoneBookSsidIndex {
public:
    // `values`: the distinct SSIDs in ascending order.
    explicit BRQPhoneBookSsidIndex(const std::vector<std::string>& values);

    // The value equal to the SSID ignoring ASCII letter case, else the first pattern value (in
    // ascending order) whose first match, ignoring letter case, covers the whole SSID.
    std::optional<std::string> resolve(const std::string& ssid) const;

private:
    std::unordered_map<std::string, std::string> exact_;
    std::vector<std::pair<std::string, fnd::Regex>> patterns_;
};
