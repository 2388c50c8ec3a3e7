#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Keychain.h"

namespace sec {

// The file of a keychain store: a JSON document of every item, read and replaced whole. Its text is
// read in one pass that builds the entries alone (KeychainStoreReader): nesting past what a store
// holds is refused, and what a read takes is bounded by the file's size (FileManager::kReadLimit).
//
// The text and items this process last read or wrote of each store are kept with the file's
// identity, so that a store nobody changed since is not read again, and a store read again and
// found as it was is not parsed again. The answers are those of reading the file every time. A file
// that cannot be read as a store (no regular file, a symbolic link among them, past the read limit,
// unreadable by its modes, damaged, another version) is remembered so too: it is not read again
// while it stays as it was. A read that failed otherwise (out of descriptors, an I/O error) may pass
// and is not remembered.
class KeychainStoreFile {
public:
    // The version of the store's layout, which the file names and a read requires.
    static constexpr int kFormatVersion = 1;

    struct Contents {
        std::vector<KeychainEntry> items;
        // How many entries of the file cannot be read and are left out of `items`.
        std::size_t leftOut = 0;
    };

    // The items of the store at `path`: none when there is no file yet; nothing when the file
    // cannot be read as a store (no regular file, damaged, another version) or its read failed. An
    // entry that cannot be read (of another kind, an attribute missing or of another type, data
    // that is not hexadecimal) costs that entry only: it is left out, with a warning, and counted.
    // A file found open to others than its owner is made owner-only.
    static std::optional<Contents> load(const std::string& path);
    // As load(), for a caller that holds the store's write lock: a file that cannot be read as a
    // store is set aside (fnd::UnreadableFile, once) and announced (UnreadableFile::announce, so
    // that the person is told), and the store starts empty. Nothing when that file could not be
    // set aside: it is not tried again while it stays as it was.
    static std::optional<Contents> loadOrStartAnew(const std::string& path);
    // Replaces the store at `path` with `contents.items`; `param` when an attribute is not UTF-8
    // text. A file read with entries left out is set aside and announced first, so that they are
    // kept; ioError, with nothing written, when it cannot be. Callers hold the store's write lock.
    static KeychainStatus save(const std::string& path, const Contents& contents);
};

}  // namespace sec
