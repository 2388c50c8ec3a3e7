#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lab {

class OwnServiceFake;

// The own service's phone binding: "get.sms" sends a verification code to "userPhone" (the fake
// keeps it; the code is kCode) and answers {"result": 0, "description": "验证码已发送"}; "user.reg"
// with a "userPhone" registers the phone with the device when its "captcha" is the code sent to it:
// {"result": 0, "description": "完善个人信息成功", "currentpoints": the balance plus the gift,
// "giftpoints": the gift}; otherwise {"result": 1, "description": "验证码错误", "redescription":
// "，请重新获取"}. "user.reg" without a phone (the device's own registration) answers
// {"result": 0, "description": "注册成功"}. Installed on `service` at construction.
class PhoneBindingHandler {
public:
    static constexpr const char* kCodeOperation = "get.sms";
    static constexpr const char* kRegisterOperation = "user.reg";
    static constexpr const char* kCode = "246810";

    explicit PhoneBindingHandler(OwnServiceFake& service);

    void setBalance(int points);
    void setGiftPoints(int points);
    // The phone registered last, and its profile ("gender", "ageGroup", "professionInfo").
    std::optional<std::string> boundPhone() const;
    std::string lastProfile() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
