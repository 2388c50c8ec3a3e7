#include "AccountConfigUtil.h"

#include "ProvinceMapper.h"
#include "StoredArchive.h"

#include "FileManager.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Unicode.h"
#include "Utf8.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <mutex>

namespace {

constexpr const char* kUserName = "CFG_UserName";
constexpr const char* kPassword = "CFG_Password";
constexpr const char* kCity = "CFG_City";
constexpr const char* kGift = "BOOL_Unmodifi";

std::mutex cacheMutex;
std::optional<fnd::Value> cachedConfig;

constexpr const char* kStore = "account store";

// The dictionary archived at `path`; nothing when the file is missing, damaged or foreign (then
// set aside).
std::optional<fnd::Value> readRecord(const std::string& path) {
    return StoredArchive::read(path, fnd::Value::Type::Dictionary, kStore);
}

bool write(const fnd::Value& root, const std::string& path) { return StoredArchive::write(root, path, kStore); }

// Whether `record` can be stored as an account: only a dictionary is one. Logs a refusal with
// what then does not happen.
bool isRecord(const fnd::Value& record, const char* refused) {
    if (record.isDictionary()) return true;
    fnd::Log::error("account store: a " + std::string(record.typeName()) + " is no account record; " + refused);
    return false;
}

// Whether a list entry is an account record: a dictionary with a user name, whose password and
// home area, where it has them, are texts too. (The cached figures are asked for again when they
// make no sense.)
bool isAccountRecord(const fnd::Value& entry) {
    if (!entry.isDictionary() || !entry[kUserName].isString()) return false;
    for (const char* key : {kPassword, kCity})
        if (entry.contains(key) && !entry[key].isString()) return false;
    return true;
}

// The account list as stored, its records only: an entry of another kind (no dictionary, or one
// without a user name or with a text field of another type) is left out, so it neither shows as a
// (blank) row nor can be chosen and archived as the current account.
std::optional<fnd::Value::Array> readList(const std::string& path) {
    std::optional<fnd::Value> root = StoredArchive::read(path, fnd::Value::Type::Array, kStore);
    if (!root) return std::nullopt;
    fnd::Value::Array list = root->arrayItems();
    const std::size_t stored = list.size();
    std::erase_if(list, [](const fnd::Value& entry) { return !isAccountRecord(entry); });
    if (list.size() != stored)
        fnd::Log::warning("account store: " + std::to_string(stored - list.size()) + " of the " + std::to_string(stored) +
                          " entries of " + path + " are no account records and are left out");
    return list;
}

std::optional<std::string> textUnder(const fnd::Value& record, const char* key) { return record[key].asString(); }

// Length in UTF-16 units; a byte that is not part of valid UTF-8 counts as one.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) units += fnd::Utf8::next(text, i) > 0xFFFF ? 2 : 1;
    return units;
}

// Whether some character takes exactly three bytes in UTF-8 (U+0800 to U+FFFF).
bool hasThreeByteCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        fnd::Utf8::next(text, i);
        if (i - at == 3) return true;
    }
    return false;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A run of one letter repeated, or of digits stepping by the first difference (0, +1 or -1).
// Needs at least two bytes of ASCII.
bool isRun(std::string_view password) {
    const int first = static_cast<signed char>(password[0]);
    const int step = static_cast<signed char>(password[1]) - first;
    if (step < -1 || step > 1) return false;
    for (std::size_t i = 1; i < password.size(); ++i) {
        const int current = static_cast<signed char>(password[i]);
        if (first >= 65 && first <= 122) {
            if (current != first) return false;
        } else {
            const int previous = static_cast<signed char>(password[i - 1]);
            if (current < '0' || current > '9' || current - previous != step) return false;
        }
    }
    return true;
}

}  // namespace

std::string AccountConfigUtil::GetDataFileName() { return fnd::Paths::documentPath("Config.data"); }

std::string AccountConfigUtil::GetMutipleAccountFileName() { return fnd::Paths::documentPath("MultipleAccount.data"); }

std::optional<fnd::Value> AccountConfigUtil::GetConfig() {
    std::lock_guard lock(cacheMutex);
    if (!cachedConfig) {
        const std::string path = GetDataFileName();
        if (fnd::FileManager::exists(path)) cachedConfig = readRecord(path);
    }
    return cachedConfig;
}

void AccountConfigUtil::updateConfigDic() {
    std::lock_guard lock(cacheMutex);
    const std::string path = GetDataFileName();
    if (fnd::FileManager::exists(path)) cachedConfig = readRecord(path);
}

void AccountConfigUtil::resetCache() {
    std::lock_guard lock(cacheMutex);
    cachedConfig.reset();
}

std::optional<fnd::Value::Array> AccountConfigUtil::GetAccountList() { return readList(GetMutipleAccountFileName()); }

bool AccountConfigUtil::SaveAccountList(const fnd::Value::Array& list) {
    return write(fnd::Value(list), GetMutipleAccountFileName());
}

fnd::Value AccountConfigUtil::accountRecord(const std::string& userName, const std::string& password) {
    fnd::Value record = fnd::Value::dictionary({{kUserName, userName}});
    if (const auto mapped = ProvinceMapper::sharedManager().MapProvice(userName)) {
        if (const auto sid = (*mapped)["sid"].asString()) record.set(kCity, *sid);
    }
    record.set(kPassword, password);
    return record;
}

bool AccountConfigUtil::SaveCurrentAccount(const fnd::Value& record) {
    if (!isRecord(record, "the current account stays as it was")) return false;
    // A current account already stored as it is is not written again.
    const std::string path = GetDataFileName();
    const bool written = readRecord(path) == record || write(record, path);
    if (written) {
        updateConfigDic();
    } else {
        // The process goes on with the account it was given (a login uses it); only the file keeps
        // the one before.
        std::lock_guard lock(cacheMutex);
        cachedConfig = record;
    }
    return written;
}

bool AccountConfigUtil::SaveAccountMutiplePlist(const fnd::Value& record, long row) {
    return listAccount(record, row) == Listing::listed;
}

AccountConfigUtil::Listing AccountConfigUtil::listAccount(const fnd::Value& record, long row) {
    if (!isRecord(record, "it is not listed")) return Listing::notListed;
    return storeInList(record, row, std::nullopt);
}

bool AccountConfigUtil::storeAccount(const fnd::Value& record, long row, const std::string& what) {
    const Listing listing = listAccount(record, row);
    // The account is stored: only the current account stays as it was (none).
    if (listing == Listing::listedNotCurrent) fnd::Log::warning(what + " is listed but could not be made the current account");
    return listing != Listing::notListed;
}

bool AccountConfigUtil::SaveEditedAccount(const fnd::Value& record, long row) {
    if (!isRecord(record, "the edited account stays as it was")) return false;
    return storeInList(record, row, row) == Listing::listed;
}

AccountConfigUtil::Listing AccountConfigUtil::storeInList(const fnd::Value& record, long row, std::optional<long> replaced) {
    const std::optional<std::string> userName = GetUsernameFromConfig(record);
    const bool gift = record.contains(kGift);
    const std::string listPath = GetMutipleAccountFileName();

    // The list as the file holds it now, the entry replaced left out: one write puts the record in
    // its place, so that the file never holds the list without the account.
    fnd::Value list(readList(listPath).value_or(fnd::Value::Array{}));
    fnd::Value::Array& entries = list.mutableArray();
    bool changed = false;
    if (replaced && *replaced >= 0 && static_cast<std::size_t>(*replaced) < entries.size()) {
        entries.erase(entries.begin() + *replaced);
        changed = true;
    }
    auto same = entries.end();
    if (!gift && userName) {
        same = std::find_if(entries.begin(), entries.end(), [&](const fnd::Value& entry) {
            return entry[kUserName].asString() == userName && !entry.contains(kGift);
        });
    }
    if (same != entries.end() && *same == record) {
        // Listed as it is: the list on disk stays as it is, but for an entry left out.
    } else if (same != entries.end()) {
        *same = record;
        changed = true;
    } else if (row < 0 || static_cast<std::size_t>(row) >= entries.size()) {
        entries.push_back(record);
        changed = true;
    } else {
        entries.insert(entries.begin() + row, record);
        changed = true;
    }
    const bool listed = !changed || write(list, listPath);

    bool madeCurrent = true;
    const std::optional<fnd::Value> current = GetConfig();
    if (!current || current->empty()) {
        madeCurrent = write(record, GetDataFileName());
        updateConfigDic();
        fnd::NotificationCenter::defaultCenter().post("accountConfig");
    }
    if (!listed) return Listing::notListed;
    return madeCurrent ? Listing::listed : Listing::listedNotCurrent;
}

std::optional<std::string> AccountConfigUtil::GetUsernameFromConfig(const fnd::Value& record) {
    return textUnder(record, kUserName);
}

std::optional<std::string> AccountConfigUtil::GetPasswordFromConfig(const fnd::Value& record) {
    return textUnder(record, kPassword);
}

std::optional<std::string> AccountConfigUtil::GetLocationFromConfig(const fnd::Value& record) {
    return textUnder(record, kCity);
}

fnd::Value AccountConfigUtil::getModifiFromConfig(const fnd::Value& record) { return record[kGift]; }

std::string AccountConfigUtil::maskedGiftName(const std::string& name) {
    const std::vector<std::string> characters = ui::Unicode::characters(name);
    std::string shown;
    for (std::size_t i = 0; i < characters.size() && i < 4; ++i) shown += characters[i];
    shown += "****";
    for (std::size_t i = 8; i < characters.size(); ++i) shown += characters[i];
    return shown + "(赠送帐号)";
}

std::optional<std::string> AccountConfigUtil::GetUsernamePlusDomain(const fnd::Value& record) {
    const std::optional<std::string> userName = GetUsernameFromConfig(record);
    if (!userName || userName->empty()) return std::nullopt;

    const ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    std::optional<std::string> realm;
    if (record.contains(kCity) && !ProvinceMapper::IsTimeCard(*userName)) {
        const std::string city = record[kCity].stringValue();
        realm = ProvinceMapper::IsMobile(*userName) ? mapper.GetDomainWithSidCDMA(city) : mapper.GetDomainWithSidPHS(city);
    } else if (std::optional<fnd::Value> mapped = mapper.MapProvice(*userName)) {
        realm = (*mapped)["domain"].asString();
    }
    if (!realm || realm->empty()) return std::nullopt;
    return *userName + "@" + *realm;
}

bool AccountConfigUtil::isweakPassward(std::string_view password, std::string_view account) {
    if (password.empty() || account.empty() || utf16Length(password) <= 5) return true;
    if (hasThreeByteCharacter(account) || hasThreeByteCharacter(password)) return true;
    if (isAscii(password) && isRun(password)) return true;
    return account.find(password) != std::string_view::npos;
}
