#pragma once

#include "Keychain.h"

#include <optional>
#include <string>

// The card passwords of points exchange records set aside because they could not be read
// (PointsExchangeRecord): such a record may name a card whose password only the keychain holds, and
// whoever rescues the file needs it for as long as the file stands. They are kept in one keychain
// item (item()), a keyed archive of a dictionary from the set-aside file's name
// ("pointsExchange.data.unreadable", "pointsExchange.data.unreadable-2", ...) to the password's
// bytes, or to null for a record set aside while the keychain held no card's password.
class SetAsideExchangePasswords {
public:
    SetAsideExchangePasswords() = delete;

    static sec::KeychainItem item();
    // For a time before a record can be set aside (the launch, or before another exchange): the
    // entries of set-aside records that no longer stand go (the item with the last), so that a
    // record set aside later under a name freed by a rescue is not taken for the one kept under it.
    // True when no entry names a record that is gone (an item that is no keyed archive of a
    // dictionary names none, and is left as it is); false (logged) when the keychain or the
    // records' folder cannot be read now, or the item cannot be written.
    static bool prune();
    // For a time when no record stands at the record's name (the launch, or a record just set
    // aside). The recorded card's password (PointsExchangeRecord::passwordItem), which no record
    // names now, goes to each set-aside record the item does not name yet: the record it belonged
    // to was set aside, by this process or by one that ended before the password followed. With no
    // such record it is removed, as a password a process left between removing its record and its
    // password. A set-aside record that no longer stands takes its entry with it; the item goes
    // with the last one. The item is written before the recorded card's password is removed, so a
    // process that ends between the two finds that password named and removes it at its next run.
    // Nothing changes (logged) when the keychain or the records' folder cannot be read, or the item
    // is no keyed archive of a dictionary.
    static void reconcile();
    // The password kept for the record set aside at `aside`; nothing when none is kept.
    static std::optional<std::string> passwordOf(const std::string& aside);
};
