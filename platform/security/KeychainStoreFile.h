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
// found as it was is not parsed again. The answers are those of reading the file every time. A file
// that cannot be read as a store (no regular file, past the read limit, unreadable by its modes,
// damaged, another version) is remembered so too: it is not read again while it stays as it was. A
// read that failed otherwise (out of descriptors, an I/O error) may pass and is not remembered.
class KeychainStoreFile {
public:
    // The items of the store at `path`: none when there is no file yet; nothing when the file
    // cannot be read as a store (no regular file, damaged, another version). An entry that cannot
    // be read (of another kind, an attribute missing or of another type, data that is not
    // hexadecimal) costs that entry only: it is left out, with a warning, and the next save drops
    // it. A file found open to others than its owner is made owner-only.
    static std::optional<std::vector<KeychainEntry>> load(const std::string& path);
    // As load(), for a caller that holds the store's write lock: a file that cannot be read as a
    // store is set aside (fnd::UnreadableFile, once) and announced (UnreadableFile::announce, so
    // that the person is told), and the store starts empty. Nothing when that file could not be
    // set aside: it is not tried again while it stays as it was.
    static std::optional<std::vector<KeychainEntry>> loadOrStartAnew(const std::string& path);
    // Replaces the store at `path` with `items`; `param` when an attribute is not UTF-8 text.
    // Callers hold the store's write lock.
    static KeychainStatus save(const std::string& path, const std::vector<KeychainEntry>& items);
};

}  // namespace sec
