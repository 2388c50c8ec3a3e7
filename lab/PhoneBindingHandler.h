#pragma once

#include <memory>
#include <string>

namespace lab {

class OwnServiceFake;
class PointsLedger;

// The own service's verification codes for phone binding: "get.sms" sends a code to "userPhone"
// (the fake keeps the phone; the code is kCode) and answers {"result": 0, "description":
// "验证码已发送"}. The phone registration itself ("user.reg" with a "userPhone") is the points
// ledger's, which asks this handler whether the captcha is the code sent to the phone. Installed on
// `service` and `ledger` at construction.
class PhoneBindingHandler {
public:
    static constexpr const char* kCodeOperation = "get.sms";
    static constexpr const char* kCode = "246810";

    PhoneBindingHandler(OwnServiceFake& service, PointsLedger& ledger);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
