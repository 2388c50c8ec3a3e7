#include "ManagementServerReplies.h"

namespace lab {

namespace {

std::string reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Lab";
    }
}

} // namespace

std::string ManagementServerReplies::document(const std::string& actionCode, const Fields& fields)
{
    std::string text = actionCode + "<?xml version=\"1.0\" encoding=\"utf-8\"?><message>";
    for (const auto& [name, value] : fields)
        text += "<" + name + ">" + value + "</" + name + ">";
    return text + "</message>";
}

std::string ManagementServerReplies::login(const std::string& code, const std::string& sessionId, const std::string& msg)
{
    return document("01", {{"code", code}, {"msg", msg}, {"sessionid", sessionId}});
}

std::string ManagementServerReplies::registration(const std::string& code, const std::string& cid,
                                                  const std::string& msg)
{
    return document("02", {{"code", code}, {"msg", msg}, {"cid", cid}});
}

std::string ManagementServerReplies::heartbeat(const std::string& code, const std::string& msg)
{
    return document("04", {{"code", code}, {"msg", msg}});
}

std::string ManagementServerReplies::profile(const std::string& code, const Fields& fields)
{
    Fields all{{"code", code}};
    all.insert(all.end(), fields.begin(), fields.end());
    return document("05", all);
}

std::string ManagementServerReplies::logPush(const std::string& code, const std::string& msg)
{
    return document("06", {{"code", code}, {"msg", msg}});
}

std::string ManagementServerReplies::messagePush(const std::string& text, const Fields& fields)
{
    Fields all{{"text", text}};
    all.insert(all.end(), fields.begin(), fields.end());
    return document("03", all);
}

std::string ManagementServerReplies::userInfoUpdate(const std::string& code, const std::string& msg)
{
    return document("07", {{"code", code}, {"msg", msg}});
}

std::string ManagementServerReplies::versionCheck(const std::string& code, const std::string& type,
                                                  const std::string& appUrl, const std::string& dataUrl,
                                                  const std::string& version)
{
    Fields fields{{"code", code}, {"msg", "ok"}, {"type", type}, {"url", appUrl.empty() ? dataUrl : appUrl},
                  {"version", version}};
    if (!appUrl.empty())
        fields.emplace_back("appurl", appUrl);
    if (!dataUrl.empty())
        fields.emplace_back("dataurl", dataUrl);
    return document("08", fields);
}

std::string ManagementServerReplies::http(int status, const std::string& body, bool withContentLength)
{
    std::string reply = "HTTP/1.0 " + std::to_string(status) + " " + reason(status) + "\r\n"
                        + "Content-Type: text/xml; charset=utf-8\r\n";
    if (withContentLength)
        reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return reply + "\r\n" + body;
}

} // namespace lab
