#pragma once

#include "Value.h"

#include <optional>
#include <string>
#include <string_view>

// The current hotspot login account and the list of every account the user has, each a keyed
// archive in Documents: "Config.data" holds the current account record, "MultipleAccount.data" the
// list (an array of records in display order). A record is a dictionary:
//   "CFG_UserName"  login name without realm      "CFG_Password"  password
//   "CFG_City"      province id of the home area  "BOOL_Unmodifi" present on gift accounts
//   "CFG_LEFTTIME", "CFG_lefttime_date", "CFG_EXPIRETIME", "CFG_expiretime_date"  cached figures
// The files are owner-only and replaced atomically; one that cannot be read is set aside, never
// replaced (StoredArchive), and reads as missing. Screens that change the current account archive
// the record to GetDataFileName(), call updateConfigDic() and post "accountConfig".
class AccountConfigUtil {
public:
    AccountConfigUtil() = delete;

    // The cached current account, read from "Config.data" on first use; nothing while nothing is
    // cached and the file is missing (or holds no dictionary).
    static std::optional<fnd::Value> GetConfig();
    // Reloads the cache from "Config.data" when the file exists; leaves it alone otherwise.
    static void updateConfigDic();

    static std::string GetDataFileName();
    static std::string GetMutipleAccountFileName();

    // The account list as stored, its records only (entries of another kind, and records without a
    // text "CFG_UserName" or whose "CFG_Password" or "CFG_City" is no text, are left out, with a
    // log line); nothing when the file is missing or holds no list.
    static std::optional<fnd::Value::Array> GetAccountList();
    // Replaces the stored account list with `list`. False when the file could not be written.
    static bool SaveAccountList(const fnd::Value::Array& list);
    // Makes `record` (an empty one: none) the current account and reloads the cache; the caller
    // posts "accountConfig". The file is written only when it holds another record. False, with
    // nothing written, when `record` is no dictionary; false when the file could not be written,
    // and then the cache holds `record` all the same (the file the one before).
    static bool SaveCurrentAccount(const fnd::Value& record);

    // A login account record: "CFG_UserName", the home area ("CFG_City") that the province map gives
    // for the number when it gives one, and "CFG_Password".
    static fnd::Value accountRecord(const std::string& userName, const std::string& password);

    // Stores `record` in the account list: it replaces the first listed non-gift entry with the same
    // user name unless it is a gift account itself; otherwise it is appended (negative `row`) or
    // inserted at `row` (a row past the end appends). With no current account it also becomes the
    // current account and "accountConfig" is posted. The list is read as GetAccountList() reads it.
    // False, with nothing written, when `record` is no dictionary; false when a file could not be
    // written.
    static bool SaveAccountMutiplePlist(const fnd::Value& record, long row);
    // What SaveAccountMutiplePlist kept of an account.
    enum class Listing {
        // Not listed: the record is no dictionary, or the list could not be written.
        notListed,
        // Listed, but the current account it was to become could not be written: the file keeps
        // the one before (none).
        listedNotCurrent,
        // Listed, and the current account where there was none.
        listed,
    };
    // SaveAccountMutiplePlist, telling a list that holds the account from one that does not.
    static Listing listAccount(const fnd::Value& record, long row);
    // listAccount for a caller to whom an account the list holds is stored: a current account that
    // could not be written is logged, as "<what> is listed but could not be made the current
    // account" (`what` names the account: "time cards: the new card"). True when the list holds
    // the account; the caller logs one it does not.
    static bool storeAccount(const fnd::Value& record, long row, const std::string& what);
    // Stores `record`, an edited account, in place of the list entry at `row`: the entry is left
    // out and `record` placed as SaveAccountMutiplePlist() places it (so it takes `row` unless it
    // replaces another entry of its name), all in one write of the list, which therefore never
    // holds it without the account; a row past the end leaves nothing out. The results as for
    // SaveAccountMutiplePlist(); a list whose write failed stays as it was.
    static bool SaveEditedAccount(const fnd::Value& record, long row);

    // The record's "CFG_UserName", "CFG_Password", "CFG_City"; nothing when absent or not text.
    static std::optional<std::string> GetUsernameFromConfig(const fnd::Value& record);
    static std::optional<std::string> GetPasswordFromConfig(const fnd::Value& record);
    static std::optional<std::string> GetLocationFromConfig(const fnd::Value& record);
    // The record's gift mark "BOOL_Unmodifi" (any value); null when absent.
    static fnd::Value getModifiFromConfig(const fnd::Value& record);

    // A gift account's name as the account lists show it: its first four characters, "****", the
    // characters from the ninth on (none for a shorter name), then "(赠送帐号)".
    static std::string maskedGiftName(const std::string& name);

    // The user name, "@" and the login realm of the record (from its home area through the province
    // map, or from the name itself when it has none); nothing without user name or realm.
    static std::optional<std::string> GetUsernamePlusDomain(const fnd::Value& record);

    // Whether `password` is too weak for `account` (empty means nil): five or fewer characters, a
    // character of three UTF-8 bytes in either, a run of equal letters or of digits rising or
    // falling by one, or a part of the account.
    static bool isweakPassward(std::string_view password, std::string_view account);

    // Forgets the cached account (the container root changed).
    static void resetCache();

private:
    // Places `record` in the list, in place of the entry at `replaced` when given (see above).
    static Listing storeInList(const fnd::Value& record, long row, std::optional<long> replaced);
};
