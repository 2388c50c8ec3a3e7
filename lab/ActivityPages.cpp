#include "ActivityPages.h"

#include "DeploymentSettings.h"

namespace lab {

namespace {

const std::string kHtml = "text/html; charset=utf-8";

// A page whose links send bridge messages (URL-encoded JSON after the scheme).
std::string bridgePage(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

Answer identifiedPage(const RecordedRequest& request, const std::string& title, const std::string& body)
{
    if (request.query.find("info=@ENC0@") == std::string::npos)
        return Answer::make(403, "the page needs the client's info parameter");
    return Answer::make(200, bridgePage(title, body), kHtml);
}

} // namespace

ActivityPages::ActivityPages()
{
    server_.route("GET", std::string("/") + kHelpSegment + "/help/help_khd.html", [](const RecordedRequest&) {
        return Answer::make(200,
                            bridgePage("如何获取时长豆",
                                       "<p>每日签到、分享和下载应用都可以获得时长豆。</p>"
                                       "<a href=\"tel:4008200000\">联系客服</a>"),
                            kHtml);
    });
    server_.route("GET", kLotteryPath, [](const RecordedRequest& request) {
        return identifiedPage(request, "幸运抽奖",
                              "<a href=\"zivuduzade:%7B%22sumpoints%22%3A188%7D\">领取时长豆</a>");
    });
    server_.route("GET", kFreeZonePath, [](const RecordedRequest& request) {
        return identifiedPage(
            request, "免费专区",
            "<a href=\"zivuduzade:%7B%22account%22%3A%22W18800000099%22%2C%22pwd%22%3A%22p700099%22%7D\">"
            "领取时长卡</a>");
    });
}

std::string ActivityPages::name() const
{
    return "activity pages";
}

void ActivityPages::addSettings(DeploymentSettings& settings) const
{
    settings.set("/service/helpPort", server_.port());
    settings.set("/service/helpPathSegment", kHelpSegment);
    settings.set("/activity/bridgeHosts", std::vector<std::string>{server_.host()});
}

HttpServer& ActivityPages::server()
{
    return server_;
}

std::string ActivityPages::url(const std::string& pathAndQuery) const
{
    return server_.url(pathAndQuery);
}

} // namespace lab
