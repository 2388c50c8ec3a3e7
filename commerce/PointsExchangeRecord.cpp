#include "PointsExchangeRecord.h"

#include "StoredArchive.h"
#include "UnreadableFileAlert.h"

#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "UnreadableFile.h"
#include "Value.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kStore = "points exchange";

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
    if (root.contains("account") || root.contains("password")) {
        const std::optional<std::string> account = root["account"].asString();
        const std::optional<std::string> password = root["password"].asString();
        if (!account || account->empty() || !password) return {std::nullopt, "its card has no text account or password"};
        record.account = *account;
        record.password = *password;
    }
    return {record, {}};
}

}  // namespace

std::string PointsExchangeRecord::path() { return fnd::Paths::documentPath("pointsExchange.data"); }

std::optional<PointsExchangeRecord> PointsExchangeRecord::read() {
    const std::string file = path();
    const std::optional<fnd::Value> root = StoredArchive::read(file, fnd::Value::Type::Dictionary, kStore);
    if (!root) return std::nullopt;
    Reading reading = recordOf(*root);
    if (reading.record) return reading.record;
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
        root.set("account", account);
        root.set("password", password);
    }
    return StoredArchive::write(root, path(), kStore);
}

bool PointsExchangeRecord::remove() {
    const std::string file = path();
    std::error_code code;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, code))) return true;
    std::string error;
    if (fnd::FileManager::remove(file, &error)) return true;
    fnd::Log::error(std::string(kStore) + ": cannot remove " + file + ": " + error);
    return false;
}
