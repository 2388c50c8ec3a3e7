#pragma once

#include <optional>
#include <string>

namespace kits {

// An order for the mobile payment client. description() is the order text the shop signs and the
// client reads: the fields as key="value" pairs joined by "&" (values must not hold a double quote).
struct PayOrder {
    std::string partner;
    std::string seller;
    std::string tradeNO;
    std::string productName;
    std::string productDescription;
    std::string amount;
    std::string notifyURL;

    std::string description() const;
    // The order of a signed order text (the part before "&sign="); nothing when a field is missing.
    static std::optional<PayOrder> parse(const std::string& orderText);
};

}  // namespace kits
