// The time left on a time card: the operator's balance service (SOAP) and the count-down from a
// base time.

#include "VelantraWifi.h"

#include "Clock.h"
#include "FlushGroup.h"
#include "HttpUtil.h"
#include "ProvinceMapper.h"
#include "TimeCardBalanceRequest.h"
#include "UserDefaults.h"

namespace {

constexpr int kBalanceRetries = 4;
// What the time left holds from a login (each login sets it so) until its card's balance arrives; a
// balance of no time is kept one second below it, so that the two are never taken for each other.
constexpr std::int32_t kBalanceNotKnown = 0;

}  // namespace

int VelantraWifi::fetchTimeCardInfo(const std::string& account) {
    if (!ProvinceMapper::IsTimeCard(account)) return -1;
    currentGetleftcardUsername_ = account;
    startExchange(TimeCardBalanceRequest::make(account), "getLefttime", 0);
    return -1;
}

void VelantraWifi::balanceAnswered(HttpUtil& util) {
    if (!username_) return;
    if (username_ != currentGetleftcardUsername_) {
        fetchTimeCardInfo(*username_);
        return;
    }
    if (util.statusCode() != 200) {
        if (fetchLeftTimes_++ <= kBalanceRetries) fetchTimeCardInfo(*username_);
        return;
    }
    if (const auto seconds = TimeCardBalanceRequest::secondsInReply(util.data())) {
        timecardLeft_ = *seconds == kBalanceNotKnown ? kBalanceNotKnown - 1 : *seconds;
        fetchLeftTimes_ = 0;
    }
}

void VelantraWifi::balanceFailed() {
    if (fetchLeftTimes_++ <= kBalanceRetries && username_) fetchTimeCardInfo(*username_);
}

int VelantraWifi::timeLeft() {
    if (!connected()) return -1;
    const auto now = static_cast<std::int64_t>(fnd::Clock::now());
    if (timecardBase_ != 0) {
        // A card whose balance has not arrived (the service may be out of reach) has no time known
        // to be left, nor none: the count-down waits for the balance.
        if (timecardLeft_ == kBalanceNotKnown && username_ && ProvinceMapper::IsTimeCard(*username_)) return 0;
        const std::int64_t left = timecardLeft_ - (now - timecardBase_);
        return left > 0 ? static_cast<int>(left) : -2;
    }
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    std::int64_t base = defaults.int64ForKey("timeBase");
    if (base == 0) {
        base = now;
        defaults.setObject("timeBase", std::to_string(base));
        // Durable as the login's own writes are: the screen's first look at the time left does not
        // wait for the disk to flush the folder.
        fnd::FlushGroup durable;
        defaults.synchronize();
    }
    timecardBase_ = static_cast<std::int32_t>(base);
    ++fetchLeftTimes_;
    if (username_) fetchTimeCardInfo(*username_);
    return timecardLeft_;
}

std::optional<std::string> VelantraWifi::getTimeLeftString() {
    const int left = timeLeft();
    if (left < 0) return std::nullopt;
    std::string text;
    return formatDateString(text, left, true);
}

std::string VelantraWifi::getLoginTimeString() const {
    std::string text;
    return formatDateString(text, connectTime(), true);
}
