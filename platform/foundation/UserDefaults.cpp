#include "UserDefaults.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "UnreadableFile.h"

namespace fnd {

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
    std::string error;
    std::optional<Value> stored = PropertyList::readFile(path_, &error);
    dirty_ = false;
    if (stored && stored->isDictionary()) {
        values_ = std::move(*stored);
        return;
    }
    values_ = Value(Value::Dictionary());
    if (FileManager::exists(path_)) UnreadableFile::setAside(path_, "user defaults", stored ? path_ + " holds no dictionary" : error);
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.get(key);
}

bool UserDefaults::hasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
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
    if (values_.contains(key) && values_.get(key) == value) return;
    values_.set(key, std::move(value));
    dirty_ = true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.remove(key)) dirty_ = true;
}

bool UserDefaults::synchronize(std::string* error) {
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    PropertyList::WriteOptions options;
    options.format = PropertyList::Format::Binary;
    if (!PropertyList::writeFile(path_, values_, options, error)) return false;
    dirty_ = false;
    return true;
}

}  // namespace fnd
