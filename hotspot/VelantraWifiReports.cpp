// The four usage reports around a login and a logoff: the maker's client statistics and the
// operator's statistics, both through Updater.

#include "VelantraWifi.h"

#include "Clock.h"
#include "FlushGroup.h"
#include "LocationManager.h"
#include "Updater.h"
#include "UserDefaults.h"
#include "WifiUtil.h"

#include <cstdio>

namespace {

// Tag passed as the second argument of both behaviour uploads in this file.
constexpr const char* kApid = "ZENTRAVO.IOS";

// An absent text becomes a default-constructed Value, so the key is still sent, just without text.
fnd::Value textOrNull(const std::optional<std::string>& text) {
    return text ? fnd::Value(*text) : fnd::Value();
}

// One status query supplies both the MAC address and the IN_BYTE/OUT_BYTE counters that the
// reports read.
fnd::Value interfaceStatus() {
    return VelantraWifi::getWifiDeviceStatus(VelantraWifi::kStatusAddress | VelantraWifi::kStatusLinkAddress |
                                             VelantraWifi::kStatusCounters);
}

// IN_BYTE + OUT_BYTE of an interface status, in 32-bit arithmetic.
std::uint32_t byteSum(const fnd::Value& status) {
    // Each counter is cut to 32 bits before the add, and the sum wraps: 4,000,000,000 +
    // 500,000,000 gives 205,032,704.
    return static_cast<std::uint32_t>(status.get("IN_BYTE").integerValue()) +
           static_cast<std::uint32_t>(status.get("OUT_BYTE").integerValue());
}

// The SSID goes through textOrNull, so a device with no current network still sends the key.
fnd::Value ssidValue() {
    return textOrNull(WifiUtil().currentSSID());
}

std::optional<std::string> storedText(const char* key) {
    return fnd::UserDefaults::standardUserDefaults().stringForKey(key);
}

void setIfPresent(fnd::Value& dictionary, const char* key, const std::optional<std::string>& text) {
    if (text) dictionary.set(key, *text);
}

}  // namespace

// Unsigned subtraction keeps the difference right across one wrap of the counters: with
// loginBytes_ 4,294,967,000 and a current sum of 704, the result is 1,000.
std::uint32_t VelantraWifi::bytesSinceLogin() const {
    return byteSum(interfaceStatus()) - loginBytes_;
}

// The location manager always has a location (0, 0 before its first fix).
std::string VelantraWifi::locationText() const {
    const loc::Coordinate& where = LocationManager::shareManager().currentLocation().coordinate();
    char text[96];
    std::snprintf(text, sizeof text, "%f@%f", where.latitude, where.longitude);
    return std::string(text);
}

std::optional<std::string> VelantraWifi::provinceText() const {
    return LocationManager::shareManager().province();
}

// loginBytes_ is taken before the account is looked up, so bytesSinceLogin counts from here even
// when no account is found and nothing is sent.
void VelantraWifi::uploadLoginState() {
    const fnd::Value status = interfaceStatus();
    loginBytes_ = byteSum(status);
    const auto lastAccount = storedText("lastAccount");
    std::optional<std::string> account;
    if (username_) {
        // The account is the current user name with its domain, else the last stored account with
        // its domain, else the stored fake user name as it is.
        account = getUsernameWithDomain(*username_);
    } else if (lastAccount) {
        account = getUsernameWithDomain(*lastAccount);
    } else if (auto fake = storedText("fakeUsername")) {
        account = std::move(fake);
    } else {
        return;
    }
    // The list alternates key and value; the timestamp is the clock value truncated to an unsigned
    // integer and sent as text.
    std::vector<fnd::Value> list = {"op",        "login",
                                    "account",   textOrNull(account),
                                    "logintime", loginTime_,
                                    "timestamp", std::to_string(static_cast<std::uint64_t>(fnd::Clock::now())),
                                    "mac",       status.get("MAC").stringValue(),
                                    "ssid",      ssidValue(),
                                    "v",         "1.1"};
    list.insert(list.end(), {"location", locationText()});
    // A login that follows an earlier one reports that session's four stored values, missing ones
    // as null, instead of the province.
    if (lastAccount) {
        for (const char* key : {"lastAccount", "lastDuration", "lastLogintime", "lastFlux"})
            list.insert(list.end(), {key, textOrNull(storedText(key))});
    } else if (const auto province = provinceText()) {
        list.insert(list.end(), {"province", *province});
    }
    Updater::sharedManager().behavior(false, kApid, list);
}

void VelantraWifi::uploadLoginStateOther() {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const auto lastAccount = storedText("lastAccount");
    // The stattype of "0" marks a login; uploadLogoutStateOther sends "1". With no stored last
    // account, lastaccount is the literal text "null".
    fnd::Value report = fnd::Value::dictionary({{"ts", std::to_string(connectTime())},
                                                {"stattype", "0"},
                                                {"dialuptype", "21"},
                                                {"distributor", "71"},
                                                {"duration", 0},
                                                {"lastaccount", lastAccount.value_or("null")},
                                                {"logintime", std::to_string(loginTime_)}});
    // Stored last-session values are copied only where present; with no last account, all three
    // are sent as "0".
    if (lastAccount) {
        setIfPresent(report, "lastduration", storedText("lastDuration"));
        setIfPresent(report, "laststattime", storedText("lastLogintime"));
        setIfPresent(report, "lastFlux", storedText("lastFlux"));
    } else {
        report.set("lastduration", "0");
        report.set("laststattime", "0");
        report.set("lastFlux", "0");
    }
    std::optional<std::string> account;
    if (username_) {
        account = getUsernameWithDomain(*username_);
    } else if (lastAccount) {
        account = getUsernameWithDomain(*lastAccount);
    } else {
        // Unlike uploadLoginState, this report is still sent with no account at all, using "0"
        // when there is no fake user name either.
        account = storedText("fakeUsername").value_or("0");
    }
    setIfPresent(report, "username", account);
    report.set("location", locationText());
    setIfPresent(report, "province", provinceText());
    Updater::sharedManager().uploadStatistics(report);

    // The stored last-session values are overwritten only after the report above has read them.
    // The next login therefore reports this session, and saveState later fills in its real flux
    // and duration while connected.
    if (username_) {
        defaults.setObject("lastAccount", *username_);
        defaults.setObject("lastDuration", "0");
        defaults.setObject("lastLogintime", std::to_string(loginTime_));
        defaults.setObject("lastFlux", "0");
        // Durable as the login's own writes are: the report does not wait for the disk.
        fnd::FlushGroup durable;
        defaults.synchronize();
    }
}

// logoutBytes_ is recorded before the account check, and there is no fallback to the last stored
// account here.
void VelantraWifi::uploadLogoutState() {
    const fnd::Value status = interfaceStatus();
    logoutBytes_ = byteSum(status);
    std::optional<std::string> account;
    if (username_) {
        account = getUsernameWithDomain(*username_);
    } else if (auto fake = storedText("fakeUsername")) {
        account = std::move(fake);
    } else {
        return;
    }
    // When loginTime_ is 0, the duration is the clock value itself.
    const auto duration = static_cast<std::int64_t>(fnd::Clock::now()) - loginTime_;
    std::vector<fnd::Value> list = {"op",       "logout",
                                    "account",  textOrNull(account),
                                    "duration", duration,
                                    "logintime", loginTime_,
                                    "v",        "1.1",
                                    "mac",      status.get("MAC").stringValue(),
                                    "flux",     static_cast<std::int32_t>(logoutBytes_ - loginBytes_),
                                    "ssid",     ssidValue()};
    list.insert(list.end(), {"location", locationText()});
    if (const auto province = provinceText()) list.insert(list.end(), {"province", *province});
    Updater::sharedManager().behavior(false, kApid, list);
}

void VelantraWifi::uploadLogoutStateOther() {
    // The duration goes as an integer, not as text, and no province is added to this report.
    fnd::Value report = fnd::Value::dictionary(
        {{"ts", std::to_string(connectTime())},
         {"stattype", "1"},
         {"dialuptype", "21"},
         {"distributor", "71"},
         {"duration", static_cast<std::int64_t>(fnd::Clock::now()) - loginTime_},
         {"logintime", std::to_string(loginTime_)}});
    if (username_) setIfPresent(report, "username", getUsernameWithDomain(*username_));
    if (const auto lastAccount = storedText("lastAccount")) {
        report.set("lastaccount", *lastAccount);
        setIfPresent(report, "lastduration", storedText("lastDuration"));
        setIfPresent(report, "laststattime", storedText("lastLogintime"));
        setIfPresent(report, "lastFlux", storedText("lastFlux"));
    }
    report.set("location", locationText());
    Updater::sharedManager().uploadStatistics(report);
}
