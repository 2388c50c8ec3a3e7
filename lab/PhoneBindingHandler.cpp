/*
 * Installs two callbacks that share one state. The "get.sms" handler remembers each phone a code
 * was asked for. The ledger's code check accepts a captcha only when it equals kCode and the phone
 * is remembered. Both callbacks hold the state by shared pointer, so it lives as long as either of
 * them.
 */
#include "PhoneBindingHandler.h"

#include "OwnServiceFake.h"
#include "PointsLedger.h"
#include "ServiceParameters.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

namespace lab {

struct PhoneBindingHandler::State {
    std::mutex mutex;
    std::set<std::string> codesSent;
};

PhoneBindingHandler::PhoneBindingHandler(OwnServiceFake& service, PointsLedger& ledger) : state_(std::make_shared<State>())
{
    service.handle(kCodeOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        const auto parameters = ServiceParameters::of(envelope);
        // A missing or non-string "userPhone" is answered with result -1 and records nothing.
        if (!parameters.contains("userPhone") || !parameters["userPhone"].is_string())
            return nlohmann::json{{"result", -1}, {"description", "get.sms needs \"userPhone\""}}.dump();
        // A set, so asking again for one phone adds nothing; phones are never removed, so the code
        // keeps checking after use.
        state->codesSent.insert(parameters["userPhone"].get<std::string>());
        return nlohmann::json{{"result", 0}, {"description", "验证码已发送"}}.dump();
    });
    ledger.setCodeCheck([state = state_](const std::string& phone, const std::string& captcha) {
        std::lock_guard lock(state->mutex);
        return state->codesSent.count(phone) != 0 && captcha == kCode;
    });
}

} // namespace lab
