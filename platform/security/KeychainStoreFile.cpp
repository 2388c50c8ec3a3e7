#include "KeychainStoreFile.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "FileIdentity.h"
#include "FileManager.h"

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

std::optional<std::vector<KeychainEntry>> parse(const std::string& text) {
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object() || document.value("version", 0) != storeFormatVersion ||
        !document.contains("items") || !document["items"].is_array()) {
        return std::nullopt;
    }
    std::vector<KeychainEntry> items;
    try {
        for (const json& entry : document["items"]) {
            auto data = fromHex(entry.at("data").get<std::string>());
            if (!data) return std::nullopt;
            items.push_back(KeychainEntry{KeychainItem{entry.at("service").get<std::string>(),
                                                       entry.at("account").get<std::string>(),
                                                       entry.at("accessGroup").get<std::string>(),
                                                       entry.at("description").get<std::string>(),
                                                       entry.at("generic").get<std::string>()},
                                          std::move(*data)});
        }
    } catch (const json::exception&) {
        return std::nullopt;
    }
    return items;
}

// A store as last read or written: the identity its file had, the moment before that read or
// write, and the text and items it held.
struct Remembered {
    fnd::FileIdentity file;
    timespec readAt{};
    std::string text;
    std::vector<KeychainEntry> items;
};

class RememberedStores {
public:
    static RememberedStores& shared() {
        static RememberedStores instance;
        return instance;
    }

    // The items of the store when its file is the one they were remembered with and cannot have
    // changed unseen since.
    std::optional<std::vector<KeychainEntry>> unchanged(const fnd::FileIdentity& file) {
        std::lock_guard lock(mutex_);
        const auto found = stores_.find(file.path);
        if (found == stores_.end() || !(found->second.file == file) || !file.changedBefore(found->second.readAt)) {
            return std::nullopt;
        }
        return found->second.items;
    }

    // The items remembered for the store when they were read from exactly `text`; the store is
    // remembered with `file` and `readAt` from now on.
    std::optional<std::vector<KeychainEntry>> sameText(const fnd::FileIdentity& file, timespec readAt,
                                                             const std::string& text) {
        std::lock_guard lock(mutex_);
        const auto found = stores_.find(file.path);
        if (found == stores_.end() || found->second.text != text) return std::nullopt;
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

private:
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
    if (auto items = remembered.unchanged(*file)) return items;
    auto text = fnd::FileManager::readFile(path);
    if (!text) {
        remembered.forget(path);
        return std::nullopt;
    }
    if (auto items = remembered.sameText(*file, readAt, *text)) return items;
    auto items = parse(*text);
    if (!items) {
        remembered.forget(path);
        return std::nullopt;
    }
    remembered.remember(Remembered{*file, readAt, std::move(*text), *items});
    return items;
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
        remembered.remember(Remembered{*file, writtenAt, std::move(text), items});
    } else {
        remembered.forget(path);
    }
    return KeychainStatus::success;
}

}  // namespace sec
