#include "UserCommentHandler.h"

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace lab {

struct UserCommentHandler::State {
    std::mutex mutex;
    int result = kSuccess;
    std::string description = kThanks;
    std::vector<Comment> comments;
};

namespace {

std::optional<std::string> text(const nlohmann::json& parameters, const char* key) {
    const auto found = parameters.find(key);
    if (found == parameters.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

nlohmann::json refusal(const std::string& why) {
    return nlohmann::json{{"result", -1}, {"description", why}};
}

}  // namespace

UserCommentHandler::UserCommentHandler(OwnServiceFake& service) : state_(std::make_shared<State>()) {
    service.handle(kOperation, [state = state_](const OwnServiceFake::Envelope& envelope) {
        const auto request = nlohmann::json::parse(envelope.json, nullptr, false);
        const auto parameters = request.is_object() ? request.value("ex", nlohmann::json()) : nlohmann::json();
        if (!parameters.is_object()) return refusal("user.comment takes an object").dump();
        for (const auto& [key, value] : parameters.items()) {
            if (!value.is_string()) return refusal("user.comment: " + key + " is not text").dump();
        }
        Comment comment;
        const auto content = text(parameters, "ct");
        const auto type = text(parameters, "ft");
        if (!content || !type) return refusal("user.comment needs ct and ft").dump();
        comment.content = *content;
        comment.type = *type;
        comment.contact = text(parameters, "cp");
        comment.phone = text(parameters, "p");
        std::lock_guard lock(state->mutex);
        state->comments.push_back(std::move(comment));
        return nlohmann::json{{"result", state->result}, {"description", state->description}}.dump();
    });
}

void UserCommentHandler::setReply(int result, std::string description) {
    std::lock_guard lock(state_->mutex);
    state_->result = result;
    state_->description = std::move(description);
}

std::vector<UserCommentHandler::Comment> UserCommentHandler::comments() const {
    std::lock_guard lock(state_->mutex);
    return state_->comments;
}

}  // namespace lab
