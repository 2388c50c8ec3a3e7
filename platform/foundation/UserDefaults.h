#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Value.h"

namespace fnd {

// Small persistent settings: a dictionary kept in memory and stored as a binary property list
// (owner-only) at Paths::preferences()/<bundle identifier>.plist. Changes reach the file when
// synchronize() is called, atomically. Missing keys read as the platform's defaults (nothing, 0,
// false). A file that is there but cannot be read is set aside (UnreadableFile) and the defaults
// start empty, so no later write replaces it. All calls are thread-safe.
class UserDefaults {
public:
    // The shared instance, on the file of the current container root and bundle identifier
    // ("tivorowifi" when the bundle names none).
    static UserDefaults& standardUserDefaults();
    // Points the shared instance at the file of the current container root and reloads it,
    // dropping changes not yet synchronised (tests call it after Paths::setHome).
    static void resetStandard();

    // Defaults stored in the file at `path` (read now if it exists).
    explicit UserDefaults(std::string path);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::string path() const;

    // The stored value; null when missing.
    Value objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;
    // A string as is, a number in decimal; nothing for a missing key or other kinds.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Value::Bytes> dataForKey(const std::string& key) const;
    std::optional<Value::Array> arrayForKey(const std::string& key) const;
    std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;
    // Numbers, and strings by their leading number, as Value's lenient conversions; 0 / false
    // otherwise.
    long integerForKey(const std::string& key) const;
    std::int64_t int64ForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;

    // Storing null removes the key.
    void setObject(const std::string& key, Value value);
    void setInteger(const std::string& key, std::int64_t value) { setObject(key, Value(value)); }
    void setDouble(const std::string& key, double value) { setObject(key, Value(value)); }
    // Stored with single precision (2.2f stays 2.2000000476837158 as a real).
    void setFloat(const std::string& key, float value) { setObject(key, Value(value)); }
    void setBool(const std::string& key, bool value) { setObject(key, Value(value)); }
    void removeObjectForKey(const std::string& key);

    // Writes the file when something changed since the last write; false (with the cause in
    // `error`) when the write failed.
    bool synchronize(std::string* error = nullptr);

private:
    static std::string standardPath();
    void load();

    std::string path_;
    mutable std::mutex mutex_;
    Value values_;
    bool dirty_ = false;
};

}  // namespace fnd
