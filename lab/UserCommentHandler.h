#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lab {

class OwnServiceFake;

// The own service's "user.comment" operation (user feedback): takes {"ct": text, "ft": type code
// as text, optionally "cp": contact number and "p": bound phone, all strings}, keeps each comment
// and answers {"result": 0, "description": "感谢您的反馈，我们会尽快处理！"}, or the result and
// description set with setReply(). An envelope without "ct" and "ft" texts, or with a member that
// is not text, is answered {"result": -1, "description": ...}. The handler is installed on
// `service` at construction and stays until the service goes.
class UserCommentHandler {
public:
    static constexpr const char* kOperation = "user.comment";
    static constexpr int kSuccess = 0;
    static constexpr const char* kThanks = "感谢您的反馈，我们会尽快处理！";

    struct Comment {
        std::string content;                  // "ct"
        std::string type;                     // "ft"
        std::optional<std::string> contact;   // "cp"
        std::optional<std::string> phone;     // "p"
    };

    explicit UserCommentHandler(OwnServiceFake& service);

    void setReply(int result, std::string description);
    // The comments taken so far, oldest first.
    std::vector<Comment> comments() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace lab
