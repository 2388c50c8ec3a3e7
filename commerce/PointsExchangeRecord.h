#pragma once

#include "Keychain.h"

#include <cstdint>
#include <optional>
#include <string>

// The points exchange under way, kept in "pointsExchange.data" (Documents, a keyed archive of one
// dictionary) from before its request is sent until what became of it is known and kept, so that
// the points of an exchange whose answer no process read are never lost without a word:
//   "card"      the card exchanged for, as the confirmation named it ("60分钟时长卡")
//   "points"    its price in points (integer)
//   "time"      when the exchange was sent (a date)
//   "account"   the account of the card the service issued, once its answer was read
// The card's password is kept in the keychain (one item, written before the record names the
// account and deleted after the record is removed), never in the file. The file is owner-only and
// replaced atomically; one that cannot be read, or whose record lacks one of these or holds one of
// another kind, is set aside with a log line and the person is told where it went (StoredArchive,
// UnreadableFileAlert), and reads as no record; the card's password it may have named stays in the
// keychain for as long as the file set aside stands (SetAsideExchangePasswords).
class PointsExchangeRecord {
public:
    std::string card;
    std::int64_t points = 0;
    double time = 0;
    // Empty until the service's answer brought the card.
    std::string account;
    std::string password;

    bool hasCard() const { return !account.empty(); }

    static std::string path();
    // The keychain item that holds the recorded card's password (one: one exchange is recorded at
    // a time).
    static sec::KeychainItem passwordItem();
    // Something stands at the record's name (a record, or a file that may turn out unreadable).
    static bool recorded();
    // The recorded exchange; nothing when none is recorded or the file was set aside. A recorded
    // card whose password the keychain does not hold (logged) reads as an exchange without its
    // card; one whose password could not be read for another reason (logged) reads as nothing, the
    // record left as it is for a later read.
    static std::optional<PointsExchangeRecord> read();
    // Writes the record in place of the one recorded, the card's password to the keychain first;
    // false (logged) when either could not be written.
    bool save() const;
    // Removes the recorded exchange, then the card's password; one already gone is no failure.
    // False (logged) when the file stays.
    static bool remove();
    // Removes the card's password from the keychain (one already gone is no failure); a password
    // that stays is logged.
    static void removePassword();
};
