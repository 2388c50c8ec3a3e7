#include "PointsLedger.h"

#include "OwnServiceFake.h"
#include "ServiceParameters.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <set>

namespace lab {

namespace {

using nlohmann::json;

constexpr std::int64_t kDayMilliseconds = 86'400'000;

} // namespace

struct PointsLedger::State {
    explicit State(std::shared_ptr<PointsBook> points) : book(std::move(points)) {}

    std::shared_ptr<PointsBook> book;
    mutable std::mutex mutex;
    // When each device may sign in again, milliseconds since 1970.
    std::map<std::string, std::int64_t> nextSignIn;
    std::set<std::string> rewardedChannels;
    CodeCheck codeCheck;
    int gift = kDefaultGiftPoints;
    int welcome = 0;
    std::string lastProfile;

    std::int64_t nowMilliseconds() const { return static_cast<std::int64_t>(book->now() * 1000); }

    json registerDevice(const std::string& cuid) const
    {
        if (book->openDevice(cuid) && welcome > 0)
            book->credit(cuid, "", welcome, "新用户注册");
        const std::string phone = book->boundPhone(cuid);
        json reply{{"result", 0}, {"currentpoints", book->balance(cuid, "")}};
        if (!phone.empty())
            reply["userPhone"] = phone;
        return reply;
    }

    json registerPhone(const std::string& cuid, const json& parameters)
    {
        const std::string phone = ServiceParameters::text(parameters, "userPhone");
        if (phone.empty() || !codeCheck || !codeCheck(phone, ServiceParameters::text(parameters, "captcha")))
            return json{{"result", 1}, {"description", "验证码错误"}, {"redescription", "，请重新获取"}};
        book->bind(cuid, phone);
        lastProfile = json{{"gender", parameters.value("gender", json())},
                           {"ageGroup", parameters.value("ageGroup", json())},
                           {"professionInfo", parameters.value("professionInfo", json())}}
                          .dump();
        const std::int64_t points = gift > 0 ? book->credit(cuid, phone, gift, "完善个人信息") : book->balance(cuid, phone);
        return json{{"result", 0}, {"description", "完善个人信息成功"}, {"currentpoints", points}, {"giftpoints", gift}};
    }

    json query(const std::string& phone) const
    {
        if (phone.empty() || !book->knowsPhone(phone))
            return json{{"result", 81}, {"description", "unknown phone"}};
        const std::int64_t points = book->balance("", phone);
        json tips{{"exchangeGood", points >= 100 ? "60分钟卡" : ""}, {"nextExchangeGood", "120分钟卡"},
                  {"needPoints", points >= 200 ? 0 : 200 - points}};
        return json{{"result", 80}, {"points", points}, {"levelPoints", points}, {"levelName", "青铜"}, {"mytips", tips}};
    }

    json signIn(const std::string& cuid, const std::string& phone)
    {
        const std::int64_t now = nowMilliseconds();
        const auto next = nextSignIn.find(cuid);
        if (next != nextSignIn.end() && now < next->second)
            return json{{"result", 171}, {"description", "今天已经签过到了"}};
        nextSignIn[cuid] = now + kDayMilliseconds;
        const std::int64_t balance = book->credit(cuid, phone, kSignInBeans, "每日签到");
        json beans = json::array();
        for (int day = 1; day <= 7; ++day)
            beans.push_back({{"bean", day < 7 ? kSignInBeans : 2 * kSignInBeans}, {"signFlag", day == 1}});
        return json{{"result", 170},       {"description", "签到成功"}, {"signbeans", beans},
                    {"sumpoints", balance}, {"phone", phone},           {"signinDate", now + kDayMilliseconds}};
    }

    json reward(const std::string& cuid, const std::string& phone, const json& parameters)
    {
        const std::int64_t points = std::atoll(ServiceParameters::text(parameters, "points").c_str());
        const std::string channel = cuid + "/" + ServiceParameters::text(parameters, "pt") + "/"
                                    + ServiceParameters::text(parameters, "st");
        if (!rewardedChannels.insert(channel).second)
            return json{{"result", 101}, {"description", "今天已经分享过了"}, {"points", book->balance(cuid, phone)}};
        const std::int64_t balance = book->credit(cuid, phone, points, "分享奖励");
        return json{{"result", 100},
                    {"description", "分享成功，获得" + std::to_string(points) + "时长豆"},
                    {"points", balance},
                    {"phone", book->phoneOf(cuid, phone)}};
    }
};

PointsLedger::PointsLedger(OwnServiceFake& service, const OperatorBooks& books)
    : state_(std::make_shared<State>(books.points))
{
    service.handle("user.reg", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const json parameters = ServiceParameters::of(envelope);
        const std::string cuid = ServiceParameters::text(parameters, "cuid");
        std::lock_guard lock(state->mutex);
        if (cuid.empty())
            return json{{"result", 1}, {"description", "cuid missing"}}.dump();
        if (parameters.contains("userPhone"))
            return state->registerPhone(cuid, parameters).dump();
        return state->registerDevice(cuid).dump();
    });
    service.handle("point.query", [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        return state->query(ServiceParameters::text(ServiceParameters::of(envelope), "p")).dump();
    });
    service.handle("user.signin", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const json parameters = ServiceParameters::of(envelope);
        std::lock_guard lock(state->mutex);
        return state->signIn(ServiceParameters::text(parameters, "cuid"), ServiceParameters::text(parameters, "p")).dump();
    });
    service.handle("point.up", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const json parameters = ServiceParameters::of(envelope);
        std::lock_guard lock(state->mutex);
        return state
            ->reward(ServiceParameters::text(parameters, "cuid"), ServiceParameters::text(parameters, "p"), parameters)
            .dump();
    });
}

PointsBook& PointsLedger::book()
{
    return *state_->book;
}

void PointsLedger::setDevicePoints(const std::string& cuid, std::int64_t points)
{
    state_->book->setDevicePoints(cuid, points);
}

void PointsLedger::setPhonePoints(const std::string& phone, std::int64_t points)
{
    state_->book->setPhonePoints(phone, points);
}

void PointsLedger::bindPhone(const std::string& cuid, const std::string& phone)
{
    state_->book->bind(cuid, phone);
}

std::int64_t PointsLedger::devicePoints(const std::string& cuid) const
{
    return state_->book->devicePoints(cuid);
}

std::int64_t PointsLedger::phonePoints(const std::string& phone) const
{
    return state_->book->phonePoints(phone);
}

void PointsLedger::setNow(double secondsSince1970)
{
    state_->book->setNow(secondsSince1970);
}

void PointsLedger::setCodeCheck(CodeCheck check)
{
    std::lock_guard lock(state_->mutex);
    state_->codeCheck = std::move(check);
}

void PointsLedger::setGiftPoints(int points)
{
    std::lock_guard lock(state_->mutex);
    state_->gift = points;
}

void PointsLedger::setWelcomePoints(int points)
{
    std::lock_guard lock(state_->mutex);
    state_->welcome = points;
}

std::string PointsLedger::boundPhone(const std::string& cuid) const
{
    return state_->book->boundPhone(cuid);
}

std::string PointsLedger::lastProfile() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastProfile;
}

} // namespace lab
