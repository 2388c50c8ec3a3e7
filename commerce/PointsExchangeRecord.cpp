#include "PointsExchangeRecord.h"

#include "StoredArchive.h"
#include "UnreadableFileAlert.h"

#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "UnreadableFile.h"
#include "Value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace {

constexpr const char* kStore = "points exchange";

// The recorded card's password, or why the keychain did not give it (logged).
sec::Keychain::Copied storedPassword() {
    sec::Keychain::Copied copied = sec::Keychain().copy(PointsExchangeRecord::passwordItem());
    if (copied.status != sec::KeychainStatus::success)
        fnd::Log::warning(std::string(kStore) + ": the recorded card's password was not read from the keychain: " +
                          sec::Keychain::describe(copied.status));
    return copied;
}

// The record the archive holds, or what in it is not of its kind.
struct Reading {
    std::optional<PointsExchangeRecord> record;
    std::string fault;
};

Reading recordOf(const fnd::Value& root) {
    PointsExchangeRecord record;
    const std::optional<std::string> card = root["card"].asString();
    const std::optional<std::int64_t> points = root["points"].asInteger();
    const std::optional<double> time = root["time"].asDate();
    if (!card || !points || !time) return {std::nullopt, "its record lacks the card, its points or its time"};
    record.card = *card;
    record.points = *points;
    record.time = *time;
    if (root.contains("account")) {
        const std::optional<std::string> account = root["account"].asString();
        if (!account || account->empty()) return {std::nullopt, "its card has no text account"};
        record.account = *account;
    }
    return {record, {}};
}

}  // namespace

std::string PointsExchangeRecord::path() { return fnd::Paths::documentPath("pointsExchange.data"); }

sec::KeychainItem PointsExchangeRecord::passwordItem() {
    sec::KeychainItem item;
    item.service = "com.tivoro.skarventwifi.pointsExchange";
    item.account = "exchangedCardPassword";
    return item;
}

bool PointsExchangeRecord::recorded() {
    return fnd::FileManager::presence(path()) == fnd::FileManager::Presence::Present;
}

std::optional<PointsExchangeRecord> PointsExchangeRecord::read() {
    const std::string file = path();
    const std::optional<fnd::Value> root = StoredArchive::read(file, fnd::Value::Type::Dictionary, kStore);
    if (!root) return std::nullopt;
    Reading reading = recordOf(*root);
    if (reading.record) {
        if (!reading.record->hasCard()) return reading.record;
        const sec::Keychain::Copied password = storedPassword();
        if (password.status == sec::KeychainStatus::success) {
            reading.record->password.assign(password.data.begin(), password.data.end());
            return reading.record;
        }
        // A keychain that may give it later (a read that failed) leaves the record for then.
        if (password.status != sec::KeychainStatus::itemNotFound) return std::nullopt;
        // Without its password the card cannot be stored: the exchange is told of as one whose
        // card never came.
        reading.record->account.clear();
        return reading.record;
    }
    // Set aside as a file that cannot be read is: what is left of the exchange may still be
    // rescued, and the next exchange's record must not replace it.
    if (const std::optional<std::string> aside = fnd::UnreadableFile::setAside(file, kStore, reading.fault))
        UnreadableFileAlert::show(file, *aside);
    else
        fnd::FileManager::keepFromWrites(file, reading.fault);
    return std::nullopt;
}

bool PointsExchangeRecord::save() const {
    fnd::Value root = fnd::Value::dictionary({{"card", card}, {"points", points}, {"time", fnd::Value::date(time)}});
    if (hasCard()) {
        const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
        if (const sec::KeychainStatus status = sec::Keychain().save(passwordItem(), data);
            status != sec::KeychainStatus::success) {
            fnd::Log::error(std::string(kStore) + ": the card's password was not kept in the keychain: " +
                            sec::Keychain::describe(status));
            return false;
        }
        root.set("account", account);
    }
    return StoredArchive::write(root, path(), kStore);
}

bool PointsExchangeRecord::remove() {
    const std::string file = path();
    std::string error;
    if (recorded() && !fnd::FileManager::remove(file, &error)) {
        fnd::Log::error(std::string(kStore) + ": cannot remove " + file + ": " + error);
        return false;
    }
    // Only once no record names the card: a process that ends between the two finds the password
    // left behind and removes it at its next start (SetAsideExchangePasswords::reconcile).
    removePassword();
    return true;
}

void PointsExchangeRecord::removePassword() {
    if (const sec::KeychainStatus status = sec::Keychain().deleteItem(passwordItem());
        status != sec::KeychainStatus::success && status != sec::KeychainStatus::itemNotFound)
        fnd::Log::warning(std::string(kStore) + ": the card's password stays in the keychain: " +
                          sec::Keychain::describe(status));
}
