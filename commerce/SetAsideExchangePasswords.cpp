/*
 * The set-aside records' passwords are kept in one keychain item, a keyed archive of a dictionary
 * keyed by each set-aside file's name. held and keptPasswords read the keychain and tell a read
 * that failed (read false) from an absent item; standingAsides lists the set-aside files; keep
 * writes a whole dictionary back or deletes the item. prune drops the entries of files that are
 * gone, reconcile hands the recorded card's leftover password to newly set-aside files before
 * removing it, and passwordOf gives one entry back.
 */
#include "SetAsideExchangePasswords.h"

#include "PointsExchangeRecord.h"

#include "FileManager.h"
#include "KeyedArchive.h"
#include "Log.h"
#include "Value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace {

constexpr const char* kStore = "points exchange";

// What the keychain holds as an item's data.
struct Held {
    bool read = false;               // false (logged): the keychain could not say
    std::optional<sec::Bytes> data;  // nothing: no such item
};

Held held(const sec::KeychainItem& item, const std::string& what) {
    sec::Keychain::Copied copied = sec::Keychain().copy(item);
    if (copied.status == sec::KeychainStatus::success) return {true, std::move(copied.data)};
    if (copied.status == sec::KeychainStatus::itemNotFound) return {true, std::nullopt};
    fnd::Log::warning(std::string(kStore) + ": " + what + " was not read from the keychain: " +
                      sec::Keychain::describe(copied.status));
    return {};
}

// The kept passwords by the set-aside record's name, as far as the keychain gives them now.
struct Kept {
    bool read = false;                                // false (logged): the keychain could not say
    std::optional<fnd::Value::Dictionary> passwords;  // nothing (logged): the item is no archive of a dictionary
};

Kept keptPasswords() {
    const Held kept = held(SetAsideExchangePasswords::item(), "the passwords of the set-aside records");
    if (!kept.read) return {};
    // An absent item reads as an empty dictionary, so the first entry starts from nothing.
    if (!kept.data) return {true, fnd::Value::Dictionary()};
    std::string error;
    const std::optional<fnd::Value> root = fnd::KeyedArchive::unarchiveObject(
        std::string_view(reinterpret_cast<const char*>(kept.data->data()), kept.data->size()), &error);
    if (!root || !root->isDictionary()) {
        fnd::Log::warning(std::string(kStore) + ": the passwords of the set-aside records are left as they are: " +
                          (root ? "they are no dictionary" : error));
        // read stays true with no dictionary: prune takes this as nothing to drop, reconcile and
        // passwordOf as nothing to use, and neither writes over it.
        return {true, std::nullopt};
    }
    return {true, root->dictionaryItems()};
}

// The set-aside records that stand; nothing (logged) when they cannot be looked for.
std::optional<std::vector<std::string>> standingAsides() {
    std::string error;
    std::optional<std::vector<std::string>> asides = fnd::FileManager::setAsidesOf(PointsExchangeRecord::path(), &error);
    if (!asides) fnd::Log::warning(std::string(kStore) + ": the set-aside records were not looked for: " + error);
    return asides;
}

// The name a set-aside record's password is kept under.
std::string keyOf(const std::string& aside) { return std::filesystem::path(aside).filename().string(); }

// Puts `passwords` in the keychain in place of those kept (removes the item when there are none).
bool keep(const fnd::Value::Dictionary& passwords) {
    sec::KeychainStatus status = sec::KeychainStatus::success;
    if (passwords.empty()) {
        status = sec::Keychain().deleteItem(SetAsideExchangePasswords::item());
        // Deleting an item that is already absent counts as success, so keeping an empty
        // dictionary twice is no failure.
        if (status == sec::KeychainStatus::itemNotFound) status = sec::KeychainStatus::success;
    } else {
        std::string error;
        const std::optional<std::string> archive = fnd::KeyedArchive::archivedData(fnd::Value(passwords), &error);
        if (!archive) {
            fnd::Log::error(std::string(kStore) + ": the passwords of the set-aside records were not archived: " + error);
            return false;
        }
        status = sec::Keychain().save(SetAsideExchangePasswords::item(),
                                      std::span(reinterpret_cast<const std::uint8_t*>(archive->data()), archive->size()));
    }
    if (status != sec::KeychainStatus::success)
        fnd::Log::error(std::string(kStore) + ": the passwords of the set-aside records were not written: " +
                        sec::Keychain::describe(status));
    return status == sec::KeychainStatus::success;
}

}  // namespace

sec::KeychainItem SetAsideExchangePasswords::item() {
    // Of the recorded card's service.
    sec::KeychainItem item = PointsExchangeRecord::passwordItem();
    // It uses the same service as the recorded card's item under another account, so the two are
    // separate items.
    item.account = "setAsideCardPasswords";
    return item;
}

bool SetAsideExchangePasswords::prune() {
    const Kept kept = keptPasswords();
    if (!kept.read) return false;
    // An item that is no dictionary names no record.
    if (!kept.passwords || kept.passwords->empty()) return true;
    const std::optional<std::vector<std::string>> asides = standingAsides();
    if (!asides) return false;
    fnd::Value::Dictionary standing;
    for (const std::string& aside : *asides)
        if (const auto found = kept.passwords->find(keyOf(aside)); found != kept.passwords->end()) standing.insert(*found);
    // A write happens only when an entry went: with "pointsExchange.data.unreadable" and
    // "pointsExchange.data.unreadable-2" kept and only the first file standing, the item is
    // rewritten with that one entry; with neither standing, keep deletes it.
    return standing == *kept.passwords || keep(standing);
}

void SetAsideExchangePasswords::reconcile() {
    // A standing record still names the card's password, so the password stays where it is.
    if (PointsExchangeRecord::recorded()) return;
    const Held left = held(PointsExchangeRecord::passwordItem(), "the recorded card's password");
    if (!left.read) return;
    const Kept kept = keptPasswords();
    // This covers both a keychain that could not be read and an item that is no dictionary, since
    // Kept{} has no passwords.
    if (!kept.passwords) return;
    const std::optional<std::vector<std::string>> asides = standingAsides();
    if (!asides) return;
    fnd::Value::Dictionary passwords;
    for (const std::string& aside : *asides) {
        const std::string name = keyOf(aside);
        const auto found = kept.passwords->find(name);
        if (found != kept.passwords->end()) {
            // An existing entry is kept as it is, null or bytes, and is never replaced by the
            // recorded password.
            passwords.emplace(name, found->second);
            continue;
        }
        // A file set aside while the keychain held no card password gets a null entry, so it
        // counts as named and a later password is not given to it.
        passwords.emplace(name, left.data ? fnd::Value(*left.data) : fnd::Value());
        if (left.data) fnd::Log::info(std::string(kStore) + ": the recorded card's password is kept for " + aside);
    }
    // On a failed write the recorded password stays, to be handed over at the next run.
    if (passwords != *kept.passwords && !keep(passwords)) return;
    if (left.data) PointsExchangeRecord::removePassword();
}

std::optional<std::string> SetAsideExchangePasswords::passwordOf(const std::string& aside) {
    const std::optional<fnd::Value::Dictionary> kept = keptPasswords().passwords;
    if (!kept) return std::nullopt;
    const auto found = kept->find(keyOf(aside));
    // A null entry, an entry that is not data, and an item that cannot be read all give nothing.
    if (found == kept->end() || !found->second.isData()) return std::nullopt;
    const sec::Bytes& bytes = found->second.bytes();
    // The bytes become the password's text unchanged.
    return std::string(bytes.begin(), bytes.end());
}
