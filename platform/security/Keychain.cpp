#include "Keychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "FileManager.h"
#include "Paths.h"

namespace sec {

namespace {

using nlohmann::json;

constexpr const char* storeFileName = "keychain.json";
constexpr const char* lockFileName = "keychain.lock";
constexpr int storeFormatVersion = 1;

struct StoredItem {
    KeychainItem item;
    Bytes data;
};

bool sameIdentity(const KeychainItem& a, const KeychainItem& b) {
    return a.service == b.service && a.account == b.account && a.accessGroup == b.accessGroup;
}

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

// The items of the store file; an empty list when there is no file yet, nothing when the file
// cannot be read or is damaged (it is then left as it is: nothing overwrites a store it could
// not read).
std::optional<std::vector<StoredItem>> load(const std::string& path) {
    if (!fnd::FileManager::exists(path)) return std::vector<StoredItem>{};
    auto text = fnd::FileManager::readFile(path);
    if (!text) return std::nullopt;
    const json document = json::parse(*text, nullptr, false);
    if (!document.is_object() || document.value("version", 0) != storeFormatVersion ||
        !document.contains("items") || !document["items"].is_array()) {
        return std::nullopt;
    }
    std::vector<StoredItem> items;
    try {
        for (const json& entry : document["items"]) {
            auto data = fromHex(entry.at("data").get<std::string>());
            if (!data) return std::nullopt;
            items.push_back(StoredItem{KeychainItem{entry.at("service").get<std::string>(),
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

KeychainStatus save(const std::string& path, const std::vector<StoredItem>& items) {
    json list = json::array();
    for (const StoredItem& stored : items) {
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
    return fnd::FileManager::writeAtomically(path, text) ? KeychainStatus::success
                                                                              : KeychainStatus::ioError;
}

// Holds the store's lock file exclusively for one read-modify-write; creates the owner-only
// folder first.
class WriteLock {
public:
    explicit WriteLock(const std::string& folder) {
        if (!fnd::FileManager::createDirectories(folder) || ::chmod(folder.c_str(), 0700) != 0) return;
        const std::string path = folder + "/" + lockFileName;
        descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor_ < 0) return;
        int result;
        do {
            result = ::flock(descriptor_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~WriteLock() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// What a change to the store's items asks for.
struct Change {
    KeychainStatus status = KeychainStatus::success;
    bool write = true;  // false: the items are as they were, nothing to save
};

// Runs `change` on the store's items under the write lock and saves them when it succeeds and
// changed something.
template <class ChangeItems>
KeychainStatus modify(const std::string& folder, const std::string& path, ChangeItems change) {
    WriteLock lock(folder);
    if (!lock.held()) return KeychainStatus::ioError;
    auto items = load(path);
    if (!items) return KeychainStatus::ioError;
    const Change result = change(*items);
    if (result.status != KeychainStatus::success || !result.write) return result.status;
    return save(path, *items);
}

}  // namespace

Keychain::Keychain() : Keychain(fnd::Paths::home() + "/Library/Keychains") {}

Keychain::Keychain(std::string folder) : folder_(std::move(folder)) {}

std::string Keychain::storePath() const { return folder_ + "/" + storeFileName; }

KeychainStatus Keychain::add(const KeychainItem& item, std::span<const std::uint8_t> data) {
    return modify(folder_, storePath(), [&](std::vector<StoredItem>& items) {
        for (const StoredItem& stored : items) {
            if (sameIdentity(stored.item, item)) return Change{KeychainStatus::duplicateItem};
        }
        items.push_back(StoredItem{item, Bytes(data.begin(), data.end())});
        return Change{};
    });
}

KeychainStatus Keychain::update(const KeychainItem& item, std::span<const std::uint8_t> data) {
    return modify(folder_, storePath(), [&](std::vector<StoredItem>& items) {
        for (StoredItem& stored : items) {
            if (sameIdentity(stored.item, item)) {
                stored = StoredItem{item, Bytes(data.begin(), data.end())};
                return Change{};
            }
        }
        return Change{KeychainStatus::itemNotFound};
    });
}

KeychainStatus Keychain::save(const KeychainItem& item, std::span<const std::uint8_t> data) {
    return modify(folder_, storePath(), [&](std::vector<StoredItem>& items) {
        StoredItem wanted{item, Bytes(data.begin(), data.end())};
        for (StoredItem& stored : items) {
            if (!sameIdentity(stored.item, item)) continue;
            const bool same = stored.data == wanted.data && stored.item.description == item.description &&
                              stored.item.generic == item.generic;
            if (!same) stored = std::move(wanted);
            return Change{KeychainStatus::success, !same};
        }
        items.push_back(std::move(wanted));
        return Change{};
    });
}

Keychain::Copied Keychain::copy(const KeychainItem& item) const {
    auto items = load(storePath());
    if (!items) return {KeychainStatus::ioError, {}};
    for (StoredItem& stored : *items) {
        if (sameIdentity(stored.item, item)) return {KeychainStatus::success, std::move(stored.data)};
    }
    return {KeychainStatus::itemNotFound, {}};
}

KeychainStatus Keychain::deleteItem(const KeychainItem& item) {
    return modify(folder_, storePath(), [&](std::vector<StoredItem>& items) {
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (sameIdentity(it->item, item)) {
                items.erase(it);
                return Change{};
            }
        }
        return Change{KeychainStatus::itemNotFound};
    });
}

std::string Keychain::describe(KeychainStatus status) {
    switch (status) {
        case KeychainStatus::success: return "success";
        case KeychainStatus::ioError: return "I/O error";
        case KeychainStatus::param: return "invalid attribute";
        case KeychainStatus::duplicateItem: return "duplicate item";
        case KeychainStatus::itemNotFound: return "item not found";
    }
    return "unknown status " + std::to_string(static_cast<int>(status));
}

}  // namespace sec
