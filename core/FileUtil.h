#pragma once

#include "StoredArchive.h"
#include "Value.h"

#include <optional>
#include <string>
#include <string_view>

// Three small keyed archives in Documents: the purchase in progress ("lastTransation.data", a
// dictionary), a purchase whose card still has to be fetched ("rennewTransation.data", a
// dictionary; empty means nothing to recover) and the trust list ("trust.plist", an array of the
// user names that have logged on to a hotspot at least once, each once, oldest first). Callers
// update a record by reading it, changing keys and saving it whole. The files are owner-only and
// replaced atomically; one that cannot be read is set aside, never replaced (StoredArchive), and
// reads as missing.
class FileUtil {
public:
    FileUtil() = delete;

    static std::string GetLastTransationPath();
    static std::string GetRenewTransationPath();
    static std::string getTrustListPath();

    // The stored dictionary; nothing when the file is missing or holds no dictionary.
    static std::optional<fnd::Value> GetLastTransationConfig();
    static std::optional<fnd::Value> GetRenewTransationConfig();
    // The purchase in progress as GetLastTransationConfig reads it, telling a file that could not
    // be read for now (`unread`: a purchase in progress all the same) from a missing one.
    static StoredArchive::Found readLastTransation();
    // False when the file could not be written.
    static bool saveLastTransationConfig(const fnd::Value& record);
    static bool saveRenewTransationConfig(const fnd::Value& record);

    // The stored array; nothing when the file is missing or holds no array.
    static std::optional<fnd::Value> getTrustConfig();
    static bool saveTrustList(const fnd::Value& names);
    // Whether the trust list holds exactly this name (letter case counts); false without a list.
    static bool belongToTrustList(std::string_view userName);
    // Appends the name to the trust list (made when missing) unless it is listed already.
    static bool addToTrustList(const std::string& userName);
};
