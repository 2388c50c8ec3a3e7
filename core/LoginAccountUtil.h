#pragma once

#include "Value.h"

#include <optional>
#include <string>

// The points-login record: a dictionary archived to "loginaccount.data" in Documents whose
// "bindphone" is the mobile number bound to the points account. Code that learns the bound phone
// adds it to the dictionary of GetLoginConfig() (or a new one), archives that to
// GetLoginFileName() and calls updateLoginConfigDic(). A file that cannot be read is set aside,
// never replaced (StoredArchive).
class LoginAccountUtil {
public:
    LoginAccountUtil() = delete;

    static std::string GetLoginFileName();
    // The cached record, read on first use; nothing whenever the file is missing (even when a
    // record is cached) or holds no dictionary.
    static std::optional<fnd::Value> GetLoginConfig();
    // When the file exists, reloads the cache and makes its "bindphone" (or none) the bound phone
    // of InstanceObject.
    static void updateLoginConfigDic();

    // Binds `phone`: sets "bindphone" of the stored record (or of a new one), archives it and
    // reloads it, which makes it the bound phone. False when the file could not be written.
    static bool saveBindPhone(const std::string& phone);
    // The same, only while no phone is bound yet; true when a phone was already bound.
    static bool adoptBindPhone(const std::string& phone);

    // Forgets the cached record (the container root changed).
    static void resetCache();
};
