#include "MessagePushHandler.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

namespace lab {

struct MessagePushHandler::State {
    std::mutex mutex;
    int result = kSuccess;
    nlohmann::json notices = nlohmann::json::array();
    int requests = 0;
};

MessagePushHandler::MessagePushHandler(OwnServiceFake& service)
    : state_(std::make_shared<State>()) {
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        std::lock_guard lock(state->mutex);
        ++state->requests;
        const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
        const auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
        if (!parameters.is_object() || !parameters.empty())
            return nlohmann::json{{"result", -1}, {"description", "message.push takes no parameters"}}.dump();
        nlohmann::json reply{{"result", state->result}};
        if (state->result == kSuccess)
            reply["notices"] = state->notices;
        return reply.dump();
    });
}

void MessagePushHandler::addNotice(Notice notice) {
    nlohmann::json entry{{"id", notice.id}, {"title", notice.title}, {"content", notice.content}};
    if (!notice.url.empty())
        entry["url"] = notice.url;
    std::lock_guard lock(state_->mutex);
    if (!state_->notices.is_array())
        state_->notices = nlohmann::json::array();
    state_->notices.push_back(std::move(entry));
}

void MessagePushHandler::setNoticesJson(std::string noticesJson) {
    std::lock_guard lock(state_->mutex);
    state_->notices = nlohmann::json::parse(noticesJson);
}

void MessagePushHandler::setResult(int result) {
    std::lock_guard lock(state_->mutex);
    state_->result = result;
}

int MessagePushHandler::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

} // namespace lab
