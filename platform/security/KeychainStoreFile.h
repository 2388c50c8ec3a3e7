#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Keychain.h"

namespace sec {

// The file of a keychain store: a JSON document of every item, read and replaced whole.
//
// The text and items this process last read or wrote of each store are kept with the file's
// identity, so that a store nobody changed since is not read again, and a store read again and
// found as it was is not parsed again. The answers are those of reading the file every time.
class KeychainStoreFile {
public:
    // The items of the store at `path`: none when there is no file yet, nothing when the file
    // cannot be read or is damaged.
    static std::optional<std::vector<KeychainEntry>> load(const std::string& path);
    // Replaces the store at `path` with `items`; `param` when an attribute is not UTF-8 text.
    // Callers hold the store's write lock.
    static KeychainStatus save(const std::string& path, const std::vector<KeychainEntry>& items);
};

}  // namespace sec
