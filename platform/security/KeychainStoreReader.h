#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "KeychainStoreFile.h"

namespace sec {

// Private to KeychainStoreFile: reads the text of a keychain store,
//   {"version": 1, "items": [{"service": "...", "account": "...", "accessGroup": "...",
//    "description": "...", "generic": "...", "data": "<hexadecimal>"}, ...]}
// in one pass over the JSON, building its entries and nothing else: what it builds is the entries'
// texts and data, which the file's own bytes bound (a few bytes of memory for each), however the
// file is made. A store nests three levels; text nested deeper than kMostLevels is refused at once,
// before anything of it is built. Other keys are read past.
class KeychainStoreReader {
public:
    static constexpr std::size_t kMostLevels = 512;

    KeychainStoreReader() = delete;

    // The store's entries, and how many cannot be read (of another kind, an attribute missing or
    // of another type, data that is not hexadecimal) and are left out; nothing when the text is no
    // store (no JSON, nested too deep, no version 1, no list of items), with why in `cause`.
    static std::optional<KeychainStoreFile::Contents> read(std::string_view text, std::string* cause);
};

}  // namespace sec
