#include "PhoneBindingHandler.h"

#include "OwnServiceFake.h"
#include "PointsLedger.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

namespace lab {

struct PhoneBindingHandler::State {
    std::mutex mutex;
    std::set<std::string> codesSent;
};

namespace {

nlohmann::json parametersOf(const OwnServiceFake::Envelope& envelope)
{
    const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
    auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
    return parameters.is_object() ? parameters : nlohmann::json::object();
}

} // namespace

PhoneBindingHandler::PhoneBindingHandler(OwnServiceFake& service, PointsLedger& ledger) : state_(std::make_shared<State>())
{
    service.handle(kCodeOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto parameters = parametersOf(envelope);
        if (!parameters.contains("userPhone") || !parameters["userPhone"].is_string())
            return nlohmann::json{{"result", -1}, {"description", "get.sms needs \"userPhone\""}}.dump();
        state->codesSent.insert(parameters["userPhone"].get<std::string>());
        return nlohmann::json{{"result", 0}, {"description", "验证码已发送"}}.dump();
    });
    ledger.setCodeCheck([state = state_](const std::string& phone, const std::string& captcha) {
        std::lock_guard lock(state->mutex);
        return state->codesSent.count(phone) != 0 && captcha == kCode;
    });
}

} // namespace lab
