#pragma once

#include <string>
#include <vector>

namespace kits {

// The advertising kits started in this process, oldest first. The kits are stand-ins: starting one
// only leaves an entry here, which tests and the demo read. Thread-safe.
class KitStarts {
public:
    struct Entry {
        std::string kit;                 // "offerwall" or "adsession"
        std::vector<std::string> keys;   // the identifiers the kit was started with
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static void record(Entry entry);
    static std::vector<Entry> entries();
    // Forgets every entry (tests).
    static void clear();
};

}  // namespace kits
