#include "KeychainStoreFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "FileIdentity.h"
#include "FileManager.h"
#include "Log.h"
#include "UnreadableFile.h"

namespace sec {

namespace {

using nlohmann::json;

constexpr int storeFormatVersion = 1;
// Stores remembered at once; a program has one, tests make many.
constexpr std::size_t rememberedStores = 8;

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

std::optional<Bytes> fromHex(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// The entry of the store that `entry` keeps; nothing when it is no such entry (another kind of
// value, a missing attribute or one of another type, data that is not hexadecimal).
std::optional<KeychainEntry> entryOf(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    try {
        std::optional<Bytes> data = fromHex(entry.at("data").get<std::string>());
        if (!data) return std::nullopt;
        return KeychainEntry{KeychainItem{entry.at("service").get<std::string>(), entry.at("account").get<std::string>(),
                                          entry.at("accessGroup").get<std::string>(),
                                          entry.at("description").get<std::string>(),
                                          entry.at("generic").get<std::string>()},
                             std::move(*data)};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The items of a store's text; nothing when the text is no store (`cause` says why). An entry that
// cannot be read costs that entry only: it is left out, with a warning.
std::optional<std::vector<KeychainEntry>> parse(const std::string& path, const std::string& text, std::string* cause) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        *cause = path + " is no JSON document";
        return std::nullopt;
    }
    if (!document.is_object() || !document.contains("version") || document["version"] != storeFormatVersion ||
        !document.contains("items") || !document["items"].is_array()) {
        *cause = path + " is no keychain store of version " + std::to_string(storeFormatVersion);
        return std::nullopt;
    }
    std::vector<KeychainEntry> items;
    std::size_t leftOut = 0;
    for (const json& entry : document["items"]) {
        if (std::optional<KeychainEntry> item = entryOf(entry)) {
            items.push_back(std::move(*item));
        } else {
            ++leftOut;
        }
    }
    if (leftOut > 0)
        fnd::Log::warning("keychain: " + std::to_string(leftOut) + " of the " + std::to_string(document["items"].size()) +
                          " entries of " + path + " cannot be read and are left out");
    return items;
}

// Whether no read can take the file at `path`: it is no regular file, it is past the read limit, or
// its modes forbid reading it.
bool noReadTakes(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 &&
           (!S_ISREG(status.st_mode) || status.st_size > static_cast<off_t>(fnd::FileManager::kReadLimit) ||
            ::access(path.c_str(), R_OK) != 0);
}

// What a store's file was found to hold: its items, or nothing when it cannot be read as a store.
using Found = std::optional<std::vector<KeychainEntry>>;

// A store as last read or written: the identity its file had, the moment before that read or
// write, and the text and items it held; for a file that could not be read as a store, why, and
// whether setting it aside failed.
struct Remembered {
    fnd::FileIdentity file;
    timespec readAt{};
    std::string text;
    Found items;
    std::string cause;
    bool setAsideFailed = false;
};

class RememberedStores {
public:
    static RememberedStores& shared() {
        static RememberedStores instance;
        return instance;
    }

    // What the store was found to hold when its file is the one it was remembered with and cannot
    // have changed unseen since.
    std::optional<Found> unchanged(const fnd::FileIdentity& file) {
        std::lock_guard lock(mutex_);
        const Remembered* found = current(file);
        if (found == nullptr) return std::nullopt;
        return found->items;
    }

    // What was remembered for the store when it was read from exactly `text`; the store is
    // remembered with `file` and `readAt` from now on.
    std::optional<Found> sameText(const fnd::FileIdentity& file, timespec readAt, const std::string& text) {
        std::lock_guard lock(mutex_);
        const auto found = stores_.find(file.path);
        if (found == stores_.end() || !found->second.items || found->second.text != text) return std::nullopt;
        found->second.file = file;
        found->second.readAt = readAt;
        return found->second.items;
    }

    void remember(Remembered store) {
        std::lock_guard lock(mutex_);
        if (stores_.size() >= rememberedStores && !stores_.count(store.file.path)) stores_.clear();
        const std::string path = store.file.path;
        stores_.insert_or_assign(path, std::move(store));
    }

    void forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        stores_.erase(path);
    }

    // Why `file` cannot be read as a store, when it is the file last found so and no attempt to
    // set it aside has failed; nothing otherwise. For a caller that holds the store's write lock
    // since it was found so, which no writer of the store changes meanwhile.
    std::optional<std::string> unreadable(const fnd::FileIdentity& file) {
        std::lock_guard lock(mutex_);
        const auto found = stores_.find(file.path);
        if (found == stores_.end() || !(found->second.file == file) || found->second.items ||
            found->second.setAsideFailed) {
            return std::nullopt;
        }
        return found->second.cause;
    }

    void noteSetAsideFailed(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (const auto found = stores_.find(path); found != stores_.end()) found->second.setAsideFailed = true;
    }

private:
    // The store remembered for `file` when it is the file it was remembered with and cannot have
    // changed unseen since; null otherwise. Called with the lock held.
    const Remembered* current(const fnd::FileIdentity& file) const {
        const auto found = stores_.find(file.path);
        if (found == stores_.end() || !(found->second.file == file) || !file.changedBefore(found->second.readAt)) {
            return nullptr;
        }
        return &found->second;
    }

    std::mutex mutex_;
    std::map<std::string, Remembered> stores_;
};

}  // namespace

std::optional<std::vector<KeychainEntry>> KeychainStoreFile::load(const std::string& path) {
    RememberedStores& remembered = RememberedStores::shared();
    const timespec readAt = fnd::FileIdentity::coarseNow();
    const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path);
    if (!file) {
        remembered.forget(path);
        return std::vector<KeychainEntry>{};
    }
    if (std::optional<Found> found = remembered.unchanged(*file)) return std::move(*found);
    std::string error;
    std::optional<std::string> text = fnd::FileManager::readPrivateFile(path, &error);
    if (!text) {
        // Another failure (out of descriptors, an I/O error) may pass: the file is not taken for
        // one that cannot be read.
        if (!noReadTakes(path)) {
            remembered.forget(path);
            return std::nullopt;
        }
        remembered.remember(Remembered{*file, readAt, {}, std::nullopt, error});
        return std::nullopt;
    }
    if (std::optional<Found> found = remembered.sameText(*file, readAt, *text)) return std::move(*found);
    std::string cause;
    Found items = parse(path, *text, &cause);
    if (!items) text->clear();
    remembered.remember(Remembered{*file, readAt, std::move(*text), items, std::move(cause)});
    return items;
}

std::optional<std::vector<KeychainEntry>> KeychainStoreFile::loadOrStartAnew(const std::string& path) {
    if (std::optional<std::vector<KeychainEntry>> items = load(path)) return items;
    RememberedStores& remembered = RememberedStores::shared();
    const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path);
    if (!file) return std::vector<KeychainEntry>{};
    const std::optional<std::string> cause = remembered.unreadable(*file);
    if (!cause) return std::nullopt;
    const std::optional<std::string> aside = fnd::UnreadableFile::setAside(path, "keychain", *cause);
    if (!aside) {
        remembered.noteSetAsideFailed(path);
        return std::nullopt;
    }
    remembered.forget(path);
    fnd::UnreadableFile::announce(path, *aside);
    return std::vector<KeychainEntry>{};
}

KeychainStatus KeychainStoreFile::save(const std::string& path, const std::vector<KeychainEntry>& items) {
    json list = json::array();
    for (const KeychainEntry& stored : items) {
        list.push_back({{"service", stored.item.service},
                        {"account", stored.item.account},
                        {"accessGroup", stored.item.accessGroup},
                        {"description", stored.item.description},
                        {"generic", stored.item.generic},
                        {"data", toHex(stored.data)}});
    }
    const json document = {{"version", storeFormatVersion}, {"items", std::move(list)}};
    std::string text;
    try {
        text = document.dump();
    } catch (const json::type_error&) {
        return KeychainStatus::param;  // an attribute that is not UTF-8 text
    }
    RememberedStores& remembered = RememberedStores::shared();
    const timespec writtenAt = fnd::FileIdentity::coarseNow();
    if (!fnd::FileManager::writeAtomically(path, text)) {
        remembered.forget(path);
        return KeychainStatus::ioError;
    }
    // Under the write lock nobody else replaces the store between the write and this look.
    if (const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path)) {
        remembered.remember(Remembered{*file, writtenAt, std::move(text), items, {}});
    } else {
        remembered.forget(path);
    }
    return KeychainStatus::success;
}

}  // namespace sec
