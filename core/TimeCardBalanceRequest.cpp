#include "TimeCardBalanceRequest.h"

#include "AsciiText.h"
#include "Bundle.h"
#include "Clock.h"
#include "DateFormat.h"
#include "Settings.h"

#include <algorithm>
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

// The value of the first `<NAME .+?>(CHARACTER+?)</NAME>` of a reply (letters without regard to
// case, "." any byte but a line feed), in one pass: an opening "<NAME " and, on its line, after at
// least one byte, the first ">" that a run of value characters and the closing tag follow. An
// opening whose line has no such ">" rules out the later openings on that line.
std::optional<std::string_view> elementValue(std::string_view reply, std::string_view name, bool (*isValue)(char)) {
    constexpr std::size_t npos = std::string_view::npos;
    const std::string opening = "<" + std::string(name) + " ";
    const std::string closing = "</" + std::string(name) + ">";
    std::size_t ruledOut = 0;
    for (std::size_t at = fnd::AsciiText::findWord(reply, opening); at != npos;
         at = fnd::AsciiText::findWord(reply, opening, at + 1)) {
        const std::size_t attributes = at + opening.size();
        if (attributes <= ruledOut) continue;
        const std::string_view line = reply.substr(0, std::min(reply.find('\n', attributes), reply.size()));
        for (std::size_t close = line.find('>', attributes + 1); close != npos; close = line.find('>', close + 1)) {
            std::size_t valueEnd = close + 1;
            while (valueEnd < reply.size() && isValue(reply[valueEnd])) ++valueEnd;
            if (valueEnd > close + 1 && fnd::AsciiText::hasWordAt(reply, valueEnd, closing)) {
                return reply.substr(close + 1, valueEnd - close - 1);
            }
        }
        ruledOut = line.size();
    }
    return std::nullopt;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isDecimal(char c) {
    return isDigit(c) || c == '.' || c == '-' || c == '+';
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
    const auto result = elementValue(reply, "resultCode", isDigit);
    if (!result || result->front() != '0') return std::nullopt;
    const auto balance = elementValue(reply, "balance", isDecimal);
    if (!balance) return std::nullopt;
    return secondsOfBalance(std::string(balance->substr(0, kBalanceTextLimit)));
}
