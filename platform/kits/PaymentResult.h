#pragma once

#include <optional>
#include <string>

namespace kits {

// The payment client kit's URL result parser: the result an opened URL carries back from the
// payment client (see PaymentClient), or nothing for a URL that carries none.
struct PaymentResult {
    int statusCode = 0;
    std::string resultString;
    std::string signString;

    static std::optional<PaymentResult> fromURL(const std::string& url);
};

}  // namespace kits
