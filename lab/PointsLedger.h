#pragma once

#include "OperatorBooks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lab {

class OwnServiceFake;

// The own service's points account operations: "user.reg", "point.query", "user.signin" and
// "point.up" on the points book (PointsBook: one account per device and per phone). Every credit
// is written into the account's history.
//
//   "user.reg"    {"cuid"}            -> registers the device (a new device is credited the welcome
//                                         points, none unless set): {"result": 0, "currentpoints",
//                                         "userPhone" when bound}
//   "user.reg"    {"cuid", "userPhone", "captcha", "gender", "ageGroup", "professionInfo"}
//                                      -> a phone registration: when the code check accepts the
//                                         captcha the phone is bound to the device (the device's
//                                         points move to the phone) and gets the gift: {"result": 0,
//                                         "description": "完善个人信息成功", "currentpoints" (the
//                                         phone's balance), "giftpoints"}; else {"result": 1,
//                                         "description": "验证码错误", "redescription": "，请重新获取"}
//   "point.query" {"p"}               -> {"result": 80, "points", "levelPoints", "levelName",
//                                         "mytips"}; {"result": 81} for a phone it does not know
//   "user.signin" {"cuid", "p"?}      -> a device's first sign-in of its day: {"result": 170,
//                                         "description", "signbeans" (seven days), "sumpoints",
//                                         "phone" (the phone asked with, else ""), "signinDate"
//                                         (milliseconds, a day after the book's clock, when the next
//                                         sign-in opens)}; before that {"result": 171, "description":
//                                         "今天已经签过到了"}
//   "point.up"    {"p"?, "cuid", "pt", "points", "d", "st"?} -> the first reward of a channel:
//                                         {"result": 100, "description", "points" (new total),
//                                         "phone"}; a repeated channel {"result": 101, ...}
// Every sign-in credits kSignInBeans. The handlers are installed at construction.
class PointsLedger {
public:
    static constexpr int kSignInBeans = 5;
    static constexpr int kDefaultGiftPoints = 50;
    // Whether `captcha` is the code sent to `phone`; with none set every phone registration is refused.
    using CodeCheck = std::function<bool(const std::string& phone, const std::string& captcha)>;

    explicit PointsLedger(OwnServiceFake& service, const OperatorBooks& books = OperatorBooks());

    PointsBook& book();
    void setDevicePoints(const std::string& cuid, std::int64_t points);
    void setPhonePoints(const std::string& phone, std::int64_t points);
    void bindPhone(const std::string& cuid, const std::string& phone);
    std::int64_t devicePoints(const std::string& cuid) const;
    std::int64_t phonePoints(const std::string& phone) const;
    // The book's clock, seconds since 1970 (fnd::Clock's time until set).
    void setNow(double secondsSince1970);

    void setCodeCheck(CodeCheck check);
    void setGiftPoints(int points);
    void setWelcomePoints(int points);
    // The phone bound to the device (none: empty).
    std::string boundPhone(const std::string& cuid) const;
    // The profile of the last phone registration ("gender", "ageGroup", "professionInfo").
    std::string lastProfile() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace lab
