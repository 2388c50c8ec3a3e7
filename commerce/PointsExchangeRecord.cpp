#include "PointsExchangeRecord.h"

#include "StoredArchive.h"
#include "UnreadableFileAlert.h"

#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "UnreadableFile.h"
#include "Value.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <span>
#include <system_error>

namespace {

constexpr const char* kStore = "points exchange";

// The exchange a card's answer in the keychain belongs to: its record's time, as text that gives
// the same number back (the record's archive keeps a time since 2001 exactly).
std::string exchangeOf(double time) {
    char text[32];
    const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), time);
    return std::string(text, written.ptr);
}

// The keychain's item holds the answer of `record`'s exchange: not one an earlier exchange left,
// nor a password alone as an earlier version kept it (without a description).
bool answers(const sec::KeychainItem& item, const PointsExchangeRecord& record) {
    return item.description == exchangeOf(record.time);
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
        PointsExchangeRecord& record = *reading.record;
        const sec::Keychain::Copied kept = sec::Keychain().copy(passwordItem());
        // A keychain that may give it later (a read that failed) leaves the record for then.
        if (kept.status != sec::KeychainStatus::success && kept.status != sec::KeychainStatus::itemNotFound) {
            fnd::Log::warning(std::string(kStore) + ": the card's answer was not read from the keychain: " +
                              sec::Keychain::describe(kept.status));
            return std::nullopt;
        }
        if (!record.hasCard()) {
            // The answer came, and the process ended before the record named its card.
            if (kept.status == sec::KeychainStatus::success && answers(kept.item, record)) {
                record.account = kept.item.generic;
                record.password.assign(kept.data.begin(), kept.data.end());
            }
            return reading.record;
        }
        if (kept.status == sec::KeychainStatus::success) {
            record.password.assign(kept.data.begin(), kept.data.end());
            return reading.record;
        }
        // Without its password the card cannot be stored: the exchange is told of as one whose
        // card never came.
        fnd::Log::warning(std::string(kStore) + ": the recorded card's password is not in the keychain");
        record.account.clear();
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

bool PointsExchangeRecord::keepAnswer() const {
    sec::KeychainItem item = passwordItem();
    item.generic = account;
    item.description = exchangeOf(time);
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    if (const sec::KeychainStatus status = sec::Keychain().save(item, data); status != sec::KeychainStatus::success) {
        fnd::Log::error(std::string(kStore) + ": the card's answer was not kept in the keychain: " +
                        sec::Keychain::describe(status));
        return false;
    }
    return true;
}

bool PointsExchangeRecord::save() const {
    fnd::Value root = fnd::Value::dictionary({{"card", card}, {"points", points}, {"time", fnd::Value::date(time)}});
    if (hasCard()) {
        if (!keepAnswer()) return false;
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
