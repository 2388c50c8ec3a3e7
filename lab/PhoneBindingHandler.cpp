#include "PhoneBindingHandler.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

namespace lab {

struct PhoneBindingHandler::State {
    std::mutex mutex;
    std::set<std::string> codesSent;
    int balance = 0;
    int gift = 50;
    std::optional<std::string> boundPhone;
    std::string lastProfile;
};

namespace {

nlohmann::json parametersOf(const OwnServiceFake::Envelope& envelope)
{
    const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
    auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
    return parameters.is_object() ? parameters : nlohmann::json::object();
}

} // namespace

PhoneBindingHandler::PhoneBindingHandler(OwnServiceFake& service) : state_(std::make_shared<State>())
{
    service.handle(kCodeOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto parameters = parametersOf(envelope);
        if (!parameters.contains("userPhone") || !parameters["userPhone"].is_string())
            return nlohmann::json{{"result", -1}, {"description", "get.sms needs \"userPhone\""}}.dump();
        state->codesSent.insert(parameters["userPhone"].get<std::string>());
        return nlohmann::json{{"result", 0}, {"description", "验证码已发送"}}.dump();
    });
    service.handle(kRegisterOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto parameters = parametersOf(envelope);
        if (!parameters.contains("userPhone"))
            return nlohmann::json{{"result", 0}, {"description", "注册成功"}}.dump();
        const std::string phone = parameters.value("userPhone", std::string());
        const std::string captcha = parameters.value("captcha", std::string());
        if (!state->codesSent.count(phone) || captcha != kCode)
            return nlohmann::json{{"result", 1}, {"description", "验证码错误"}, {"redescription", "，请重新获取"}}.dump();
        state->boundPhone = phone;
        state->lastProfile = nlohmann::json{{"gender", parameters.value("gender", nlohmann::json())},
                                            {"ageGroup", parameters.value("ageGroup", nlohmann::json())},
                                            {"professionInfo", parameters.value("professionInfo", nlohmann::json())}}
                                 .dump();
        state->balance += state->gift;
        return nlohmann::json{{"result", 0},
                              {"description", "完善个人信息成功"},
                              {"currentpoints", state->balance},
                              {"giftpoints", state->gift}}
            .dump();
    });
}

void PhoneBindingHandler::setBalance(int points)
{
    std::lock_guard lock(state_->mutex);
    state_->balance = points;
}

void PhoneBindingHandler::setGiftPoints(int points)
{
    std::lock_guard lock(state_->mutex);
    state_->gift = points;
}

std::optional<std::string> PhoneBindingHandler::boundPhone() const
{
    std::lock_guard lock(state_->mutex);
    return state_->boundPhone;
}

std::string PhoneBindingHandler::lastProfile() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastProfile;
}

} // namespace lab
