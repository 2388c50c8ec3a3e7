#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lab {

// Reply bodies of the engine's management server: the two-character action code followed by an
// XML document whose root holds `code` (a pushed message: `text`) and then the reply's fields.
class ManagementServerReplies {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // The action code, then "<?xml ...?><message>", one element per field (texts as given), and
    // "</message>".
    static std::string document(const std::string& actionCode, const Fields& fields);

    static std::string login(const std::string& code, const std::string& sessionId, const std::string& msg = "ok");
    static std::string registration(const std::string& code, const std::string& cid, const std::string& msg = "ok");
    static std::string heartbeat(const std::string& code, const std::string& msg = "ok");
    static std::string profile(const std::string& code, const Fields& fields);
    static std::string logPush(const std::string& code, const std::string& msg = "ok");
    static std::string messagePush(const std::string& text, const Fields& fields);
    static std::string userInfoUpdate(const std::string& code, const std::string& msg = "ok");
    // The reply to an application-version (type "0") or configuration-version (type "1") check;
    // empty addresses are left out.
    static std::string versionCheck(const std::string& code, const std::string& type, const std::string& appUrl,
                                    const std::string& dataUrl, const std::string& version = "1000");

    // An HTTP/1.0 reply with `status` and `body`, with or without Content-Length.
    static std::string http(int status, const std::string& body, bool withContentLength = true);
};

} // namespace lab
