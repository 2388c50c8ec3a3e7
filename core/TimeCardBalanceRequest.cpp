#include "TimeCardBalanceRequest.h"

#include "Bundle.h"
#include "Clock.h"
#include "DateFormat.h"
#include "Regex.h"
#include "Settings.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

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

fnd::URLRequest TimeCardBalanceRequest::make(const std::string& account) {
    const std::string stamp = fnd::DateFormat("yyyyMMddhhmmss").format(fnd::Clock::now());
    const std::string body = replaceAll(replaceAll(balanceTemplate(), "#ACCOUNT#", account), "#TIMESTAMP#", stamp);

    fnd::URLRequest request(fnd::Settings::shared().stringOr(kServiceSetting, "") + kPath);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("text/html; charset=utf-8", "Content-Type");
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.setValueForHTTPHeaderField("\"\"", "SOAPAction");
    request.setHTTPBody(body);
    return request;
}

std::optional<std::int32_t> TimeCardBalanceRequest::secondsInReply(std::string_view reply) {
    static const fnd::Regex kResultCode(R"(<resultCode .+?>(\d+?)</resultCode>)", fnd::Regex::IgnoreCase);
    static const fnd::Regex kBalance(R"(<balance .+?>([\d.\-+]+?)</balance>)", fnd::Regex::IgnoreCase);
    const auto result = kResultCode.search(reply);
    if (!result || result->group(1).front() != '0') return std::nullopt;
    const auto balance = kBalance.search(reply);
    if (!balance) return std::nullopt;
    return secondsOfBalance(balance->group(1).substr(0, kBalanceTextLimit));
}
