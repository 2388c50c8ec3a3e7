#include "KeychainStoreFile.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "FileIdentity.h"
#include "FileManager.h"
#include "KeychainStoreReader.h"
#include "Log.h"
#include "UnreadableFile.h"

namespace sec {

namespace {

using nlohmann::json;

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

// The items of a store's text; nothing when the text is no store (`cause` says why). An entry that
// cannot be read is left out, with a warning.
std::optional<KeychainStoreFile::Contents> parse(const std::string& path, const std::string& text, std::string* cause) {
    std::string why;
    std::optional<KeychainStoreFile::Contents> read = KeychainStoreReader::read(text, &why);
    if (!read) {
        *cause = path + " " + why;
        return std::nullopt;
    }
    if (read->leftOut > 0)
        fnd::Log::warning("keychain: " + std::to_string(read->leftOut) + " of the " +
                          std::to_string(read->items.size() + read->leftOut) + " entries of " + path +
                          " cannot be read and are left out; the file is set aside at the next change");
    return read;
}

// What a store's file was found to hold: its items, or nothing when it cannot be read as a store.
using Found = std::optional<KeychainStoreFile::Contents>;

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

std::optional<KeychainStoreFile::Contents> KeychainStoreFile::load(const std::string& path) {
    RememberedStores& remembered = RememberedStores::shared();
    const timespec readAt = fnd::FileIdentity::coarseNow();
    const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path);
    if (!file) {
        remembered.forget(path);
        return Contents{};
    }
    if (std::optional<Found> found = remembered.unchanged(*file)) return std::move(*found);
    std::string error;
    fnd::FileManager::ReadFailure failure = fnd::FileManager::ReadFailure::Passing;
    std::optional<std::string> text = fnd::FileManager::readPrivateFile(path, &error, &failure);
    if (!text) {
        // Another failure (out of descriptors, an I/O error) may pass: the file is not taken for
        // one that cannot be read.
        if (failure != fnd::FileManager::ReadFailure::Unreadable) {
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

std::optional<KeychainStoreFile::Contents> KeychainStoreFile::loadOrStartAnew(const std::string& path) {
    if (std::optional<Contents> contents = load(path)) return contents;
    RememberedStores& remembered = RememberedStores::shared();
    const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path);
    if (!file) return Contents{};
    const std::optional<std::string> cause = remembered.unreadable(*file);
    if (!cause) return std::nullopt;
    const std::optional<std::string> aside = fnd::UnreadableFile::setAside(path, "keychain", *cause);
    if (!aside) {
        remembered.noteSetAsideFailed(path);
        return std::nullopt;
    }
    remembered.forget(path);
    fnd::UnreadableFile::announce(path, *aside);
    return Contents{};
}

KeychainStatus KeychainStoreFile::save(const std::string& path, const Contents& contents) {
    json list = json::array();
    for (const KeychainEntry& stored : contents.items) {
        list.push_back({{"service", stored.item.service},
                        {"account", stored.item.account},
                        {"accessGroup", stored.item.accessGroup},
                        {"description", stored.item.description},
                        {"generic", stored.item.generic},
                        {"data", toHex(stored.data)}});
    }
    const json document = {{"version", kFormatVersion}, {"items", std::move(list)}};
    std::string text;
    try {
        text = document.dump();
    } catch (const json::type_error&) {
        return KeychainStatus::param;  // an attribute that is not UTF-8 text
    }
    RememberedStores& remembered = RememberedStores::shared();
    // The entries left out are in the file still: it goes aside whole before it is replaced.
    if (contents.leftOut > 0) {
        const std::optional<std::string> aside = fnd::UnreadableFile::setAside(
            path, "keychain", std::to_string(contents.leftOut) + " entries of " + path + " cannot be read");
        if (!aside) return KeychainStatus::ioError;
        remembered.forget(path);
        fnd::UnreadableFile::announce(path, *aside);
    }
    const timespec writtenAt = fnd::FileIdentity::coarseNow();
    if (!fnd::FileManager::writeAtomically(path, text)) {
        remembered.forget(path);
        return KeychainStatus::ioError;
    }
    // Under the write lock nobody else replaces the store between the write and this look.
    if (const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path)) {
        remembered.remember(Remembered{*file, writtenAt, std::move(text), Contents{contents.items, 0}, {}});
    } else {
        remembered.forget(path);
    }
    return KeychainStatus::success;
}

}  // namespace sec
