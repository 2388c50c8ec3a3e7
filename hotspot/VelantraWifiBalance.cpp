// The time left on a time card: the operator's balance service (SOAP) and the count-down from a
// base time.

#include "VelantraWifi.h"

#include "Bundle.h"
#include "Clock.h"
#include "DateFormat.h"
#include "HttpUtil.h"
#include "ProvinceMapper.h"
#include "Regex.h"
#include "URLRequest.h"
#include "UserDefaults.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

constexpr const char* kBalancePath = "/services/GetChcardUserBalance";
constexpr int kBalanceRetries = 4;
constexpr std::size_t kBalanceTextLimit = 31;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The bundle's SOAP template; empty when the resource is missing.
std::string balanceTemplate() {
    const auto path = fnd::Bundle::main().pathForResource("ws_timecard", "req");
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// floor(balance x -3600) as 32-bit seconds, held within the 32-bit range.
std::int32_t secondsOfBalance(const std::string& balance) {
    const double hours = std::strtod(balance.c_str(), nullptr);
    const double seconds = std::floor(hours * -3600.0);
    if (!(seconds > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (seconds > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(seconds);
}

}  // namespace

int VelantraWifi::fetchTimeCardInfo(const std::string& account) {
    if (!ProvinceMapper::IsTimeCard(account)) return -1;
    currentGetleftcardUsername_ = account;
    const std::string stamp = fnd::DateFormat("yyyyMMddhhmmss").format(fnd::Clock::now());
    const std::string body = replaceAll(replaceAll(balanceTemplate(), "#ACCOUNT#", account), "#TIMESTAMP#", stamp);

    fnd::URLRequest request(setting("timeCardServiceUrl") + kBalancePath);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("text/html; charset=utf-8", "Content-Type");
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.setValueForHTTPHeaderField("\"\"", "SOAPAction");
    request.setHTTPBody(body);
    startExchange(request, "getLefttime", 0);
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
    if (const auto seconds = timecardSecondsInReply(util.data())) {
        timecardLeft_ = *seconds;
        fetchLeftTimes_ = 0;
    }
}

std::optional<std::int32_t> VelantraWifi::timecardSecondsInReply(std::string_view reply) {
    static const fnd::Regex kResultCode(R"(<resultCode .+?>(\d+?)</resultCode>)", fnd::Regex::IgnoreCase);
    static const fnd::Regex kBalance(R"(<balance .+?>([\d.\-+]+?)</balance>)", fnd::Regex::IgnoreCase);
    const auto result = kResultCode.search(reply);
    if (!result || result->group(1).front() != '0') return std::nullopt;
    const auto balance = kBalance.search(reply);
    if (!balance) return std::nullopt;
    return secondsOfBalance(balance->group(1).substr(0, kBalanceTextLimit));
}

void VelantraWifi::balanceFailed() {
    if (fetchLeftTimes_++ <= kBalanceRetries && username_) fetchTimeCardInfo(*username_);
}

int VelantraWifi::timeLeft() {
    if (!connected()) return -1;
    const auto now = static_cast<std::int64_t>(fnd::Clock::now());
    if (timecardBase_ != 0) {
        const std::int64_t left = timecardLeft_ - (now - timecardBase_);
        return left > 0 ? static_cast<int>(left) : -2;
    }
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    std::int64_t base = defaults.int64ForKey("timeBase");
    if (base == 0) {
        base = now;
        defaults.setObject("timeBase", std::to_string(base));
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
