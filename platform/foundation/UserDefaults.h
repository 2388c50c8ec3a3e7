#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Value.h"

namespace fnd {

// Small persistent settings: a dictionary kept in memory and stored as a binary property list
// (owner-only) at Paths::preferences()/<bundle identifier>.plist. Changes reach the file when
// synchronize() is called, atomically and flushed to disk. Missing keys read as the platform's
// defaults (nothing, 0, false). A file that is there but cannot be read (a named pipe among them,
// never waited on) is set aside (StoreFile) and the defaults start empty, so no later write replaces
// it; where it went is kept for takeSetAsideFile(). One whose read failed for a reason that may pass
// (out of descriptors, an I/O error) stays where it is and the defaults start empty, and what the
// run sets and removes is noted key by key: the next synchronize() that has something to write
// reads the file again and writes what it finds with the run's keys laid over it (a key the run
// set takes the run's value, one it removed is left out, the others stay as the file holds them),
// after which the defaults hold that. While the file still cannot be read, synchronize() writes
// nothing and fails, and announces it (UnreadableFile::kNotWrittenNotification) each time, so that
// the person can hear that what they change may not be kept; the run's keys wait for the next
// synchronize(). A file that read finds unreadable is set aside and announced
// (UnreadableFile::announce), and the run's keys are written over nothing. A settings or cache
// file found open to others than its owner is made owner-only as it is read; a symbolic link is
// never followed. All calls are thread-safe; observers of the announcements are called with no
// lock of the defaults held.
//
// Keys declared caches (keepApart) hold what a service sent and can send again. Each lives in a file
// of its own, Paths::caches()/<settings file name without ".plist">/<key>.plist, a binary property
// list of the value (owner-only, replaced atomically), read when the key is first asked for (a cache
// file that cannot be read reads as nothing). On synchronize() a cache is written only when it
// changed, and not flushed to disk: however large the caches grow, the settings' own reads and
// writes stay small, and a killed process still leaves every file whole.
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
    // Where the settings file went when the last read of it (at construction or resetStandard())
    // found it unreadable and set it aside; nothing otherwise. The call forgets it, so that the
    // person is told once.
    std::optional<std::string> takeSetAsideFile();
    // When the last read of the file failed for a reason that may pass, reads it again now, as
    // synchronize() would, with what the run set and removed laid over what it finds (a file that
    // read sets aside is kept for takeSetAsideFile()). False while it still cannot be read; true
    // when the settings now hold what the file holds, and when nothing was left unread. A start
    // calls it before it decides anything from the settings.
    bool readAgainIfUnread();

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

    // Writes the settings file, and each cache file, when something in it changed since its last
    // write; false (with the cause of the first failure in `error`) when a write failed or the
    // settings file, unread, still cannot be read (see above).
    bool synchronize(std::string* error = nullptr);

    // Makes `key` a cache, kept apart from the settings from now on (see above). A value the
    // settings file holds under `key` (where an earlier version kept it) moves to the cache's file
    // at the next synchronize(). The shared instance keeps its cache keys over resetStandard().
    void keepApart(const std::string& key);

private:
    // A key kept apart: its value once read from its file (null when missing).
    struct Cache {
        std::optional<Value> value;
        bool dirty = false;
    };

    static std::string standardPath();
    void load();
    // Reads the file again after a load that could not, and lays the keys the run changed over
    // what it holds; false while it still cannot be read. Where the file went when that read set
    // it aside is put in `aside`.
    bool readAgain(std::optional<std::string>& aside);
    // Notes `key` as set or removed by the run while the file is unread.
    void noteChange(const std::string& key);
    // Moves `key` from the settings into its cache, if the settings hold it.
    void moveIntoCache(const std::string& key, Cache& cache);
    // The cache of `key`, read from its file if not yet read; nullptr when `key` is no cache.
    Cache* cacheOf(std::string_view key) const;
    std::string cachePath(const std::string& key) const;
    bool writeCache(const std::string& key, Cache& cache, std::string* error);

    std::string path_;
    std::optional<std::string> setAside_;
    std::string cacheFolder_;
    mutable std::mutex mutex_;
    Value values_;
    bool dirty_ = false;
    // The last load could not read the file (it stays kept from writes).
    bool unread_ = false;
    // The keys the run set or removed since that load.
    std::set<std::string, std::less<>> unreadChanges_;
    mutable std::map<std::string, Cache, std::less<>> caches_;
};

}  // namespace fnd
