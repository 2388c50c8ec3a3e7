#pragma once

#include "Value.h"

#include <optional>
#include <string>

// Reading of the small keyed archives the program keeps in Documents (the accounts, the purchase
// records, the points login), as fnd::StoreFile reads them. A missing file reads as nothing. A file
// that is there but cannot be read (a named pipe among them), or holds another kind of root than
// its store keeps, is never replaced by the store's next save: it is set aside under
// "<name>.unreadable" with a log line (fnd::UnreadableFile), and the person is told where it went
// (UnreadableFileAlert). A file found open to others than its owner is made owner-only. One whose
// read failed for a reason that may pass stays as it is and is not written over until a read finds
// it readable; a write refused meanwhile is announced (fnd::StoreFile::noteFailedWrite), so that
// the person hears of it. The account list, the current account and the points login read their
// file again for each change they write, and lay the change over what they find.
class StoredArchive {
public:
    StoredArchive() = delete;

    // What a read of a store's file found.
    struct Found {
        // The root archived there when it is of the store's type.
        std::optional<fnd::Value> root;
        // The file is there but could not be read for now (or can neither be read nor set aside):
        // it reads as nothing, but is no missing file, and is kept from the store's writes until a
        // read finds it readable.
        bool unread = false;
    };

    // The root archived at `path` when it is of `type`; `store` names the store in the log.
    static std::optional<fnd::Value> read(const std::string& path, fnd::Value::Type type, const std::string& store);
    // As read, telling a file unread for now from a missing one.
    static Found find(const std::string& path, fnd::Value::Type type, const std::string& store);
    // Archives `root` to `path`, replacing the file atomically; false, logged as `store`'s error
    // (and announced when the file is kept from writes), when it could not be written.
    static bool write(const fnd::Value& root, const std::string& path, const std::string& store);
};
