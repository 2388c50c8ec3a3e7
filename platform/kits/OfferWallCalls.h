#pragma once

#include <string>
#include <vector>

namespace kits {

// The calls made on the three offer-wall kits in this process, oldest first. The kits are
// stand-ins: a call only leaves an entry here, which tests and the demo read. Thread-safe.
class OfferWallCalls {
public:
    struct Entry {
        std::string wall;                     // the kit's name ("pointswall", "publisherwall", "appkeywall")
        std::string call;                     // the operation ("start", "setUserId", "show", ...)
        std::vector<std::string> arguments;   // its arguments as text
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static void record(Entry entry);
    static std::vector<Entry> entries();
    // Forgets every entry (tests).
    static void clear();
};

}  // namespace kits
