#include "PaymentResult.h"

#include "PercentEncoding.h"

#include <charconv>
#include <map>
#include <system_error>

namespace kits {

std::optional<PaymentResult> PaymentResult::fromURL(const std::string& url) {
    const std::size_t query = url.find("://safepay/?");
    if (query == std::string::npos) return std::nullopt;
    std::map<std::string, std::string> fields;
    std::size_t at = query + 12;
    while (at <= url.size()) {
        std::size_t end = url.find('&', at);
        if (end == std::string::npos) end = url.size();
        const std::string pair = url.substr(at, end - at);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            const auto value = fnd::PercentEncoding::decode(pair.substr(equals + 1));
            if (!value) return std::nullopt;
            fields[pair.substr(0, equals)] = *value;
        }
        at = end + 1;
    }
    const auto status = fields.find("resultStatus");
    if (status == fields.end()) return std::nullopt;
    PaymentResult result;
    const std::string& digits = status->second;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result.statusCode);
    // A status beyond the integer's range is no status (from_chars leaves the number untouched then).
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    result.resultString = fields["result"];
    result.signString = fields["sign"];
    return result;
}

}  // namespace kits
