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
// The service's answer is kept before anything else changes, in one write of the keychain's item
// (passwordItem()): the card's password as its data, the card's account as its generic attribute
// and the exchange's time as its description. From then on a record of that exchange without
// "account" reads as the card issued, so that a process that ends before the record names the card
// loses nothing; an item of another exchange's time (one a removal left behind), or one an earlier
// version kept (the password alone, without the time), answers no record without "account".
// The item is deleted after the record is removed; the password is never in the file. The file is
// owner-only and replaced atomically; one that cannot be read, or whose record lacks one of these
// or holds one of another kind, is set aside with a log line and the person is told where it went
// (StoredArchive, UnreadableFileAlert), and reads as no record; the card's password the keychain
// holds for it stays there for as long as the file set aside stands (SetAsideExchangePasswords).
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
    // The keychain item that holds the recorded card's password and the answer it came with (one:
    // one exchange is recorded at a time).
    static sec::KeychainItem passwordItem();
    // Something stands at the record's name (a record, or a file that may turn out unreadable).
    static bool recorded();
    // The recorded exchange; nothing when none is recorded or the file was set aside. A record
    // without "account" whose exchange's answer the keychain holds reads as the card issued, with
    // the account and password of the answer. A recorded card whose password the keychain does not
    // hold (logged) reads as an exchange without its card. When the keychain cannot be read for
    // another reason (logged) the record reads as nothing, left as it is for a later read.
    static std::optional<PointsExchangeRecord> read();
    // Keeps the card's answer (account and password, with the exchange's time) in the keychain in
    // one write; false (logged) when it could not be written. For a record with its card.
    bool keepAnswer() const;
    // Writes the record in place of the one recorded, a card's answer to the keychain first
    // (keepAnswer(); an answer kept already is not written again); false (logged) when either
    // could not be written.
    bool save() const;
    // Removes the recorded exchange, then the card's password and answer; one already gone is no
    // failure. False (logged) when the file stays.
    static bool remove();
    // Removes the card's password and answer from the keychain (one already gone is no failure); a
    // password that stays is logged.
    static void removePassword();
};
