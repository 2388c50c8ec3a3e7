#pragma once

#include <optional>
#include <string>

namespace kits {

// The payment client kit's URL result parser: the result an opened URL carries back from the
// payment client (see PaymentClient), or nothing for a URL that carries none (no "resultStatus",
// one that is not a whole number within range, or a field that does not decode). It reads the URL
// only: whether the payment client sent it is PaymentClient::resultOf's to say.
struct PaymentResult {
    int statusCode = 0;
    std::string resultString;
    std::string signString;

    static std::optional<PaymentResult> fromURL(const std::string& url);
};

}  // namespace kits
