#include "PointsLedger.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <set>

namespace lab {

namespace {

using nlohmann::json;

constexpr std::int64_t kDayMilliseconds = 86'400'000;

json parametersOf(const OwnServiceFake::Envelope& envelope) {
    const json request = json::parse(envelope.json, nullptr, false);
    if (!request.is_object()) return json::object();
    const json parameters = request.value("ex", json::object());
    return parameters.is_object() ? parameters : json::object();
}

std::string text(const json& parameters, const char* key) {
    const auto found = parameters.find(key);
    return found != parameters.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

struct PointsLedger::State {
    mutable std::mutex mutex;
    std::map<std::string, std::int64_t> devices;
    std::map<std::string, std::int64_t> phones;
    std::map<std::string, std::string> boundPhones;
    std::set<std::string> signedDevices;
    std::set<std::string> rewardedChannels;
    double now = 0;
    CodeCheck codeCheck;
    int gift = kDefaultGiftPoints;
    std::string lastProfile;

    std::int64_t nowMilliseconds() const {
        if (now > 0) return static_cast<std::int64_t>(now * 1000);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // The balance a request is about: the phone's when one is given or bound, else the device's.
    std::int64_t& balance(const std::string& cuid, const std::string& phone) {
        if (!phone.empty()) return phones[phone];
        const auto bound = boundPhones.find(cuid);
        if (bound != boundPhones.end()) return phones[bound->second];
        return devices[cuid];
    }
    json registerPhone(const std::string& cuid, const json& parameters) {
        const std::string phone = text(parameters, "userPhone");
        if (phone.empty() || !codeCheck || !codeCheck(phone, text(parameters, "captcha")))
            return json{{"result", 1}, {"description", "验证码错误"}, {"redescription", "，请重新获取"}};
        boundPhones[cuid] = phone;
        lastProfile = json{{"gender", parameters.value("gender", json())},
                           {"ageGroup", parameters.value("ageGroup", json())},
                           {"professionInfo", parameters.value("professionInfo", json())}}
                          .dump();
        std::int64_t& points = phones[phone];
        points += gift;
        return json{{"result", 0}, {"description", "完善个人信息成功"}, {"currentpoints", points}, {"giftpoints", gift}};
    }
    std::string phoneOf(const std::string& cuid, const std::string& phone) const {
        if (!phone.empty()) return phone;
        const auto bound = boundPhones.find(cuid);
        return bound != boundPhones.end() ? bound->second : std::string();
    }
};

PointsLedger::PointsLedger(OwnServiceFake& service) : state_(std::make_shared<State>()) {
    service.handle("user.reg", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const json parameters = parametersOf(envelope);
        const std::string cuid = text(parameters, "cuid");
        std::lock_guard lock(state->mutex);
        if (cuid.empty()) return json{{"result", 1}, {"description", "cuid missing"}}.dump();
        if (parameters.contains("userPhone")) return state->registerPhone(cuid, parameters).dump();
        const std::string phone = state->phoneOf(cuid, "");
        json reply{{"result", 0}, {"currentpoints", state->balance(cuid, "")}};
        if (!phone.empty()) reply["userPhone"] = phone;
        return reply.dump();
    });
    service.handle("point.query", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const std::string phone = text(parametersOf(envelope), "p");
        std::lock_guard lock(state->mutex);
        if (phone.empty() || state->phones.count(phone) == 0)
            return json{{"result", 81}, {"description", "unknown phone"}}.dump();
        const std::int64_t points = state->phones[phone];
        json tips{{"exchangeGood", points >= 100 ? "60分钟卡" : ""}, {"nextExchangeGood", "120分钟卡"},
                  {"needPoints", points >= 200 ? 0 : 200 - points}};
        return json{{"result", 80}, {"points", points}, {"levelPoints", points}, {"levelName", "青铜"}, {"mytips", tips}}
            .dump();
    });
    service.handle("user.signin", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const json parameters = parametersOf(envelope);
        const std::string cuid = text(parameters, "cuid");
        const std::string phone = text(parameters, "p");
        std::lock_guard lock(state->mutex);
        if (!state->signedDevices.insert(cuid).second)
            return json{{"result", 171}, {"description", "今天已经签过到了"}}.dump();
        std::int64_t& balance = state->balance(cuid, phone);
        balance += kSignInBeans;
        json beans = json::array();
        for (int day = 1; day <= 7; ++day) beans.push_back({{"bean", day < 7 ? kSignInBeans : 2 * kSignInBeans}, {"signFlag", day == 1}});
        return json{{"result", 170},
                    {"description", "签到成功"},
                    {"signbeans", beans},
                    {"sumpoints", balance},
                    {"phone", phone},
                    {"signinDate", state->nowMilliseconds() + kDayMilliseconds}}
            .dump();
    });
    service.handle("point.up", [state = state_](const OwnServiceFake::Envelope& envelope) {
        const json parameters = parametersOf(envelope);
        const std::string cuid = text(parameters, "cuid");
        const std::string phone = text(parameters, "p");
        const std::int64_t points = std::atoll(text(parameters, "points").c_str());
        std::lock_guard lock(state->mutex);
        std::int64_t& balance = state->balance(cuid, phone);
        const std::string channel = cuid + "/" + text(parameters, "pt") + "/" + text(parameters, "st");
        if (!state->rewardedChannels.insert(channel).second)
            return json{{"result", 101}, {"description", "今天已经分享过了"}, {"points", balance}}.dump();
        balance += points;
        return json{{"result", 100},
                    {"description", "分享成功，获得" + std::to_string(points) + "时长豆"},
                    {"points", balance},
                    {"phone", state->phoneOf(cuid, phone)}}
            .dump();
    });
}

void PointsLedger::setDevicePoints(const std::string& cuid, std::int64_t points) {
    std::lock_guard lock(state_->mutex);
    state_->devices[cuid] = points;
}

void PointsLedger::setPhonePoints(const std::string& phone, std::int64_t points) {
    std::lock_guard lock(state_->mutex);
    state_->phones[phone] = points;
}

void PointsLedger::bindPhone(const std::string& cuid, const std::string& phone) {
    std::lock_guard lock(state_->mutex);
    state_->boundPhones[cuid] = phone;
    state_->phones.emplace(phone, 0);
}

std::int64_t PointsLedger::devicePoints(const std::string& cuid) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->devices.find(cuid);
    return found == state_->devices.end() ? 0 : found->second;
}

std::int64_t PointsLedger::phonePoints(const std::string& phone) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->phones.find(phone);
    return found == state_->phones.end() ? 0 : found->second;
}

void PointsLedger::setNow(double secondsSince1970) {
    std::lock_guard lock(state_->mutex);
    state_->now = secondsSince1970;
}

void PointsLedger::setCodeCheck(CodeCheck check) {
    std::lock_guard lock(state_->mutex);
    state_->codeCheck = std::move(check);
}

void PointsLedger::setGiftPoints(int points) {
    std::lock_guard lock(state_->mutex);
    state_->gift = points;
}

std::string PointsLedger::boundPhone(const std::string& cuid) const {
    std::lock_guard lock(state_->mutex);
    return state_->phoneOf(cuid, "");
}

std::string PointsLedger::lastProfile() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastProfile;
}

} // namespace lab
