#include "Keychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "FileManager.h"
#include "KeychainStoreFile.h"
#include "Paths.h"

namespace sec {

namespace {

constexpr const char* storeFileName = "keychain.json";
constexpr const char* lockFileName = "keychain.lock";

bool sameIdentity(const KeychainItem& a, const KeychainItem& b) {
    return a.service == b.service && a.account == b.account && a.accessGroup == b.accessGroup;
}

// Holds the store's lock file exclusively for one read-modify-write; creates the owner-only
// folder first, or makes an existing one owner-only.
class WriteLock {
public:
    explicit WriteLock(const std::string& folder) {
        if (!fnd::FileManager::createDirectories(folder)) return;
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
    std::optional<KeychainStoreFile::Contents> store = KeychainStoreFile::loadOrStartAnew(path);
    if (!store) return KeychainStatus::ioError;
    const Change result = change(store->items);
    if (result.status != KeychainStatus::success || !result.write) return result.status;
    return KeychainStoreFile::save(path, *store);
}

}  // namespace

Keychain::Keychain() : Keychain(fnd::Paths::home() + "/Library/Keychains") {}

Keychain::Keychain(std::string folder) : folder_(std::move(folder)) {}

std::string Keychain::storePath() const { return folder_ + "/" + storeFileName; }

KeychainStatus Keychain::add(const KeychainItem& item, std::span<const std::uint8_t> data) {
    return modify(folder_, storePath(), [&](std::vector<KeychainEntry>& items) {
        for (const KeychainEntry& stored : items) {
            if (sameIdentity(stored.item, item)) return Change{KeychainStatus::duplicateItem};
        }
        items.push_back(KeychainEntry{item, Bytes(data.begin(), data.end())});
        return Change{};
    });
}

KeychainStatus Keychain::update(const KeychainItem& item, std::span<const std::uint8_t> data) {
    return modify(folder_, storePath(), [&](std::vector<KeychainEntry>& items) {
        for (KeychainEntry& stored : items) {
            if (sameIdentity(stored.item, item)) {
                stored = KeychainEntry{item, Bytes(data.begin(), data.end())};
                return Change{};
            }
        }
        return Change{KeychainStatus::itemNotFound};
    });
}

KeychainStatus Keychain::save(const KeychainItem& item, std::span<const std::uint8_t> data) {
    return save(std::vector<KeychainEntry>{KeychainEntry{item, Bytes(data.begin(), data.end())}});
}

KeychainStatus Keychain::save(const std::vector<KeychainEntry>& entries) {
    return modify(folder_, storePath(), [&](std::vector<KeychainEntry>& items) {
        bool changed = false;
        for (const KeychainEntry& wanted : entries) {
            auto stored = std::find_if(items.begin(), items.end(), [&](const KeychainEntry& entry) {
                return sameIdentity(entry.item, wanted.item);
            });
            if (stored == items.end()) {
                items.push_back(wanted);
                changed = true;
            } else if (stored->data != wanted.data || stored->item.description != wanted.item.description ||
                       stored->item.generic != wanted.item.generic) {
                *stored = wanted;
                changed = true;
            }
        }
        return Change{KeychainStatus::success, changed};
    });
}

Keychain::Copied Keychain::copy(const KeychainItem& item) const {
    std::optional<KeychainStoreFile::Contents> store = KeychainStoreFile::load(storePath());
    if (!store) {
        // A store that cannot be read is set aside under the write lock, as a change would do.
        WriteLock lock(folder_);
        if (lock.held()) store = KeychainStoreFile::loadOrStartAnew(storePath());
        if (!store) return {KeychainStatus::ioError, {}, {}};
    }
    for (KeychainEntry& stored : store->items) {
        if (sameIdentity(stored.item, item))
            return {KeychainStatus::success, std::move(stored.data), std::move(stored.item)};
    }
    return {KeychainStatus::itemNotFound, {}, {}};
}

KeychainStatus Keychain::deleteItem(const KeychainItem& item) {
    return modify(folder_, storePath(), [&](std::vector<KeychainEntry>& items) {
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
