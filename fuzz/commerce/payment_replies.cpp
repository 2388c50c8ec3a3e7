// The commerce clients' reading of outside input on arbitrary bytes: the payment client's returned
// URL and order text, and the acceptance check of service replies (with the bytes as the
// decrypted text).

#include "PayOrder.h"
#include "PaymentResult.h"
#include "ServiceReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)kits::PaymentResult::fromURL(text);
    (void)kits::PaymentResult::fromURL("tivorowifiAlipay://safepay/?" + text);
    (void)kits::PayOrder::parse(text);
    const ServiceReply reply = ServiceReply::read(200, text, {true, true, "result"},
                                                  [](std::string_view body) { return std::string(body); });
    (void)reply.object()["result"].integerValue();
    return 0;
}
