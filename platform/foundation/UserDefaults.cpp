#include "UserDefaults.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "StoreFile.h"
#include "UnreadableFile.h"

#include <filesystem>
#include <utility>

namespace fnd {

namespace {

// Paths::caches()/<name of the settings file without its extension>.
std::string cacheFolderOf(const std::string& settingsPath) {
    return Paths::caches() + "/" + std::filesystem::path(settingsPath).stem().string();
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults shared(standardPath());
    return shared;
}

void UserDefaults::resetStandard() {
    UserDefaults& shared = standardUserDefaults();
    std::lock_guard lock(shared.mutex_);
    shared.path_ = standardPath();
    shared.load();
}

std::string UserDefaults::standardPath() {
    std::string identifier = Bundle::main().infoString("CFBundleIdentifier");
    if (identifier.empty()) identifier = "tivorowifi";
    return Paths::preferences() + "/" + identifier + ".plist";
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

std::string UserDefaults::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void UserDefaults::load() {
    StoreFile::Contents stored =
        StoreFile::read(path_, StoreFile::Form::PropertyList, Value::Type::Dictionary, "user defaults");
    dirty_ = false;
    values_ = stored.root ? std::move(*stored.root) : Value(Value::Dictionary());
    setAside_ = std::move(stored.aside);
    unread_ = stored.kept;
    unreadChanges_.clear();
    cacheFolder_ = cacheFolderOf(path_);
    for (auto& [key, cache] : caches_) {
        cache = Cache{};
        moveIntoCache(key, cache);
    }
}

bool UserDefaults::readAgain(std::optional<std::string>& aside) {
    StoreFile::Contents stored =
        StoreFile::read(path_, StoreFile::Form::PropertyList, Value::Type::Dictionary, "user defaults");
    if (stored.kept) return false;
    Value found = stored.root ? std::move(*stored.root) : Value(Value::Dictionary());
    for (const std::string& key : unreadChanges_) {
        if (values_.contains(key)) {
            found.set(key, values_.get(key));
        } else {
            found.remove(key);
        }
    }
    values_ = std::move(found);
    unread_ = false;
    unreadChanges_.clear();
    aside = std::move(stored.aside);
    // A value the file holds under a key now kept apart moves into the cache, as a load moves it,
    // unless the run has read or set the cache already: the run's value stands.
    for (auto& [key, cache] : caches_) {
        if (!cache.value) {
            moveIntoCache(key, cache);
        } else {
            values_.remove(key);
        }
    }
    return true;
}

void UserDefaults::noteChange(const std::string& key) {
    if (unread_) unreadChanges_.insert(key);
}

void UserDefaults::moveIntoCache(const std::string& key, Cache& cache) {
    if (!values_.contains(key)) return;
    cache.value = values_.get(key);
    cache.dirty = true;
    values_.remove(key);
    dirty_ = true;
}

UserDefaults::Cache* UserDefaults::cacheOf(std::string_view key) const {
    const auto found = caches_.find(key);
    if (found == caches_.end()) return nullptr;
    Cache& cache = found->second;
    if (!cache.value) {
        const std::optional<std::string> bytes = FileManager::readPrivateFile(cachePath(found->first));
        std::optional<Value> stored = bytes ? PropertyList::parse(*bytes) : std::nullopt;
        cache.value = stored ? std::move(*stored) : Value();
    }
    return &cache;
}

std::string UserDefaults::cachePath(const std::string& key) const { return cacheFolder_ + "/" + key + ".plist"; }

void UserDefaults::keepApart(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto [cache, added] = caches_.try_emplace(key);
    if (added) moveIntoCache(key, cache->second);
}

std::optional<std::string> UserDefaults::takeSetAsideFile() {
    std::lock_guard lock(mutex_);
    return std::exchange(setAside_, std::nullopt);
}

bool UserDefaults::readAgainIfUnread() {
    std::lock_guard lock(mutex_);
    if (!unread_) return true;
    std::optional<std::string> aside;
    if (!readAgain(aside)) return false;
    if (aside) setAside_ = std::move(aside);
    return true;
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (const Cache* cache = cacheOf(key)) return *cache->value;
    return values_.get(key);
}

bool UserDefaults::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (const Cache* cache = cacheOf(key)) return !cache->value->isNull();
    return values_.contains(key);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    const Value value = objectForKey(key);
    if (value.isString() || value.isNumber()) return value.stringValue();
    return std::nullopt;
}

std::optional<Value::Bytes> UserDefaults::dataForKey(const std::string& key) const {
    return objectForKey(key).asData();
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
    const Value value = objectForKey(key);
    if (!value.isArray()) return std::nullopt;
    return value.arrayItems();
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    const Value value = objectForKey(key);
    if (!value.isDictionary()) return std::nullopt;
    return value.dictionaryItems();
}

long UserDefaults::integerForKey(const std::string& key) const {
    return static_cast<long>(objectForKey(key).integerValue());
}

std::int64_t UserDefaults::int64ForKey(const std::string& key) const {
    return objectForKey(key).integerValue();
}

double UserDefaults::doubleForKey(const std::string& key) const {
    return objectForKey(key).doubleValue();
}

float UserDefaults::floatForKey(const std::string& key) const {
    return static_cast<float>(objectForKey(key).doubleValue());
}

bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }

void UserDefaults::setObject(const std::string& key, Value value) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    if (Cache* cache = cacheOf(key)) {
        if (*cache->value == value) return;
        cache->value = std::move(value);
        cache->dirty = true;
        return;
    }
    if (values_.contains(key) && values_.get(key) == value) return;
    values_.set(key, std::move(value));
    noteChange(key);
    dirty_ = true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (Cache* cache = cacheOf(key)) {
        if (cache->value->isNull()) return;
        cache->value.emplace();
        cache->dirty = true;
        return;
    }
    // Unread, the file may hold the key: the removal is laid over what it holds.
    if (values_.remove(key) || unread_) {
        noteChange(key);
        dirty_ = true;
    }
}

bool UserDefaults::writeCache(const std::string& key, Cache& cache, std::string* error) {
    const std::string path = cachePath(key);
    if (cache.value->isNull()) {
        if (FileManager::exists(path) && !FileManager::remove(path, error)) return false;
        cache.dirty = false;
        return true;
    }
    const std::optional<std::string> bytes = PropertyList::serialize(*cache.value, PropertyList::Format::Binary, error);
    if (!bytes || !FileManager::createDirectories(cacheFolder_, error) ||
        !FileManager::writeCacheAtomically(path, *bytes, error)) {
        return false;
    }
    cache.dirty = false;
    return true;
}

bool UserDefaults::synchronize(std::string* error) {
    bool ok = true;
    std::string firstError;
    std::string path;
    std::optional<std::string> aside;
    bool notWritten = false;
    {
        std::lock_guard lock(mutex_);
        path = path_;
        std::string* failure = error != nullptr ? &firstError : nullptr;
        // An unread file is read again first: what it holds joins the settings, and the values of
        // cache keys that it held join their caches, before anything is written.
        if (dirty_ && unread_ && !readAgain(aside)) {
            notWritten = true;
            ok = false;
            if (failure != nullptr)
                *failure = "Cannot write \"" + path_ + "\": it could not be read, and is not written over until it is";
        }
        // The caches first: a value moving out of the settings reaches its own file before the
        // settings file is written without it.
        for (auto& [key, cache] : caches_) {
            if (cache.dirty && !writeCache(key, cache, ok ? failure : nullptr)) ok = false;
        }
        if (dirty_ && !notWritten) {
            PropertyList::WriteOptions options;
            options.format = PropertyList::Format::Binary;
            if (PropertyList::writeFile(path_, values_, options, ok ? failure : nullptr)) {
                dirty_ = false;
            } else {
                ok = false;
            }
        }
    }
    if (aside) UnreadableFile::announce(path, *aside);
    if (notWritten) UnreadableFile::announceNotWritten(path);
    if (!ok && error != nullptr) *error = firstError;
    return ok;
}

}  // namespace fnd
