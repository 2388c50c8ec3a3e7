#include "PayOrder.h"

#include <map>

namespace kits {

namespace {

constexpr std::pair<const char*, std::string PayOrder::*> kFields[] = {
    {"partner", &PayOrder::partner},     {"seller_id", &PayOrder::seller},          {"out_trade_no", &PayOrder::tradeNO},
    {"subject", &PayOrder::productName}, {"body", &PayOrder::productDescription}, {"total_fee", &PayOrder::amount},
    {"notify_url", &PayOrder::notifyURL},
};

}  // namespace

std::string PayOrder::description() const {
    std::string text;
    for (const auto& [name, field] : kFields) {
        if (!text.empty()) text += "&";
        text += std::string(name) + "=\"" + this->*field + "\"";
    }
    return text + "&service=\"mobile.securitypay.pay\"&payment_type=\"1\"&_input_charset=\"utf-8\"";
}

std::optional<PayOrder> PayOrder::parse(const std::string& orderText) {
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while (at < orderText.size()) {
        const std::size_t equals = orderText.find("=\"", at);
        if (equals == std::string::npos) break;
        const std::size_t close = orderText.find('"', equals + 2);
        if (close == std::string::npos) return std::nullopt;
        values[orderText.substr(at, equals - at)] = orderText.substr(equals + 2, close - equals - 2);
        at = close + 1;
        if (at < orderText.size() && orderText[at] == '&') ++at;
    }
    PayOrder order;
    for (const auto& [name, field] : kFields) {
        const auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        order.*field = found->second;
    }
    return order;
}

}  // namespace kits
