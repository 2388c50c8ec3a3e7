// The roaming login's clocks (time online, time left on a time card from the operator's balance
// service) and its usage reports through Updater.

#include "RoamingManager.h"

#include "Clock.h"
#include "HttpUtil.h"
#include "ProvinceMapper.h"
#include "TimeCardBalanceRequest.h"
#include "Updater.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

#include <algorithm>
#include <vector>

namespace {

// Passed as the app argument of both behavior reports below, the login one and the logout one.
constexpr const char* kApid = "ZENTRAVO.IOS";

// The clock value cut to an integer. Every duration in this file is the difference of two such
// values, and loginTime_ is stored the same way, so they share one unit.
std::int64_t now() { return static_cast<std::int64_t>(fnd::Clock::now()); }

// Turns a count of seconds into display text through formatDateString, into a string with room for
// about 20 characters reserved up front.
std::string formatted(int seconds) {
    std::string text;
    text.reserve(20);
    return VelantraWifi::formatDateString(text, seconds, true);
}

// The interface's MAC text; empty when the interface reports none.
std::string macText() {
    // Asks for the address, link-address and counter parts of the interface status, then reads
    // only its "MAC" entry.
    return VelantraWifi::getWifiDeviceStatus(VelantraWifi::kStatusAddress | VelantraWifi::kStatusLinkAddress |
                                             VelantraWifi::kStatusCounters)
        .get("MAC")
        .stringValue();
}

}  // namespace

// Gives -1 while loginTime_ is 0, which is both before any login and after clearLogin. Otherwise
// it gives the time since the login: a login at 1000 read at 1090 gives 90.
int RoamingManager::connectTime() const {
    const std::int64_t since = loginTime_;
    return since == 0 ? -1 : static_cast<int>(now() - since);
}

// Clamps the -1 of "no login" to 0, so the text shows zero time online instead of a negative one.
std::string RoamingManager::getLoginTimeString() const { return formatted(std::max(connectTime(), 0)); }

// No text at all when timeLeft is negative: no login is up, or the balance gave -1.
std::optional<std::string> RoamingManager::getTimeLeftString() {
    const int left = timeLeft();
    if (left < 0) return std::nullopt;
    return formatted(left);
}

// The first call after a login sets the base and asks for the balance once. Later calls only count
// down from that answer, so the service is asked again only after clearLogin zeroes the base.
int RoamingManager::timeLeft() {
    if (!connected() || timecardBase_ == -1) return -1;
    // Counts down from the fetched balance. Take 3600 seconds left at base 1000, read at 1600:
    // that gives 3000. Past the end it stays at 0 rather than going negative.
    if (timecardBase_ != 0) {
        const std::int64_t left = timecardLeft_ - (now() - timecardBase_);
        return left > 0 ? static_cast<int>(left) : 0;
    }
    // clearLogin writes "0" under "timeBase". A nonzero stored base is therefore one saved for the
    // current login, and it is kept, so the countdown can carry on from the stored base rather
    // than from this call.
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    timecardBase_ = defaults.int64ForKey("timeBase");
    if (timecardBase_ == 0) {
        timecardBase_ = now();
        defaults.setObject("timeBase", std::to_string(timecardBase_));
    }
    // The account sent is the username part that loginSucceeded cut off before '@', or empty when
    // none is set.
    const int fetched = fetchTimeCardInfo(username_.value_or(std::string()));
    // A -1 (not a time card, or no seconds in the reply) is kept and returned. Any lower value is
    // stored as 0.
    timecardLeft_ = fetched < -1 ? 0 : fetched;
    return timecardLeft_;
}

// Accounts that ProvinceMapper does not call time cards give -1 without any request. For the rest,
// the balance request blocks until its reply arrives.
int RoamingManager::fetchTimeCardInfo(const std::string& account) {
    if (!ProvinceMapper::IsTimeCard(account)) return -1;
    const std::shared_ptr<HttpUtil> util = HttpUtil::create();
    const std::string& reply = util->DoHttpRequestAndWait(TimeCardBalanceRequest::make(account));
    return TimeCardBalanceRequest::secondsInReply(reply).value_or(-1);
}

// Sent once a login is up, so logintime holds the time loginSucceeded has just set.
void RoamingManager::uploadLoginState() {
    Updater::sharedManager().behavior(false, kApid,
                                      {"op", "login",
                                       "account", username_.value_or(std::string()),
                                       "logintime", loginTime_.load(),
                                       "timestamp", std::to_string(static_cast<std::uint64_t>(fnd::Clock::now())),
                                       "v", "1.1",
                                       "ssid", GetCurrentSSID().value_or(std::string()),
                                       "mac", macText()});
}

// Takes the login time as an argument: logoff captures it before the logoff path clears
// loginTime_. It is used for both duration and logintime.
void RoamingManager::uploadLogoutState(std::int64_t loginTime) {
    Updater::sharedManager().behavior(false, kApid,
                                      {"op", "logout",
                                       "account", username_.value_or(std::string()),
                                       "duration", now() - loginTime,
                                       "logintime", loginTime,
                                       "v", "1.1",
                                       "mac", macText(),
                                       "ssid", GetCurrentSSID().value_or(std::string())});
}

// roam is "2" only for the engine path and "1" otherwise. ts comes from connectTime just after the
// login time is set, so it is close to 0.
void RoamingManager::uploadLoginStateOther(int path) {
    Updater::sharedManager().uploadStatistics(fnd::Value::dictionary({{"ts", std::to_string(connectTime())},
                                                                      {"stattype", "0"},
                                                                      {"dialuptype", "21"},
                                                                      {"username", username_.value_or(std::string())},
                                                                      {"logintime", std::to_string(loginTime_.load())},
                                                                      {"roam", path == PathEngine ? "2" : "1"}}));
}

// Works out ts from the captured login time, giving -1 for 0 just as connectTime does, because
// loginTime_ may already be cleared when this runs.
void RoamingManager::uploadLogoutStateOther(int path, std::int64_t loginTime) {
    const int ts = loginTime == 0 ? -1 : static_cast<int>(now() - loginTime);
    Updater::sharedManager().uploadStatistics(fnd::Value::dictionary({{"ts", std::to_string(ts)},
                                                                      {"stattype", "1"},
                                                                      {"dialuptype", "21"},
                                                                      {"username", username_.value_or(std::string())},
                                                                      {"logintime", std::to_string(loginTime)},
                                                                      {"roam", path == PathEngine ? "2" : "1"},
                                                                      {"duration", now() - loginTime}}));
}
