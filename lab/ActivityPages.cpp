#include "ActivityPages.h"

#include "Base64.h"
#include "DeploymentSettings.h"
#include "FormDecoding.h"
#include "HotspotGatewayLoginForm.h"
#include "Lab.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace lab {

namespace {

const std::string kHtml = "text/html; charset=utf-8";

// Who opened a page, as the client's "info" parameter tells.
struct Visitor {
    std::string phone;
    std::string cuid;
};

// The visitor of `request`, when its "info" parameter carries `keyName` with `code`.
std::optional<Visitor> visitorOf(const RecordedRequest& request, const char* keyName, const char* code)
{
    const std::string mark = "info=";
    const std::size_t at = request.query.find(mark);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t end = request.query.find('&', at);
    const std::string info = percentDecoded(request.query.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size()));
    const std::string prefix = "@ENC0@";
    if (info.rfind(prefix, 0) != 0)
        return std::nullopt;
    const auto text = fnd::Base64::decode(info.substr(prefix.size()));
    if (!text)
        return std::nullopt;
    const nlohmann::json object = nlohmann::json::parse(*text, nullptr, false);
    if (!object.is_object() || object.value(keyName, std::string()) != code)
        return std::nullopt;
    return Visitor{object.value("phone", std::string()), object.value("cuid", std::string())};
}

std::string page(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// A link that sends `message` to the application (URL-encoded JSON after the scheme).
std::string bridgeLink(const nlohmann::json& message, const std::string& text)
{
    return "<a href=\"zivuduzade:" + HotspotGatewayLoginForm::encode(message.dump()) + "\">" + text + "</a>";
}

Answer refused()
{
    return Answer::make(403, "the page needs the client's info parameter with this page's access code");
}

} // namespace

struct ActivityPages::State {
    explicit State(const OperatorBooks& books) : points(books.points), cards(books.cards) {}

    std::shared_ptr<PointsBook> points;
    std::shared_ptr<CardStore> cards;
    std::mutex mutex;
    std::set<std::string> drawn;
    std::map<std::string, CardStore::Card> freeCards;

    Answer lottery(const RecordedRequest& request)
    {
        const auto visitor = visitorOf(request, "LOTTERY_KEY", kLotteryKey);
        if (!visitor)
            return refused();
        std::lock_guard lock(mutex);
        const std::string phone = points->phoneOf(visitor->cuid, visitor->phone);
        std::string result = "<p>今天已经抽过奖了，明天再来吧。</p>";
        if (drawn.insert(phone.empty() ? "device " + visitor->cuid : "phone " + phone).second) {
            points->credit(visitor->cuid, visitor->phone, kLotteryPrize, "幸运抽奖");
            result = "<p>恭喜您抽中" + std::to_string(kLotteryPrize) + "时长豆！</p>";
        }
        nlohmann::json message{{"sumpoints", points->balance(visitor->cuid, visitor->phone)}};
        if (!phone.empty())
            message["phone"] = phone;
        return Answer::make(200, page("幸运抽奖", result + bridgeLink(message, "领取时长豆")), kHtml);
    }

    Answer freeZone(const RecordedRequest& request)
    {
        const auto visitor = visitorOf(request, "FREEZONE_KEY", kFreeZoneKey);
        if (!visitor)
            return refused();
        std::lock_guard lock(mutex);
        auto card = freeCards.find(visitor->cuid);
        if (card == freeCards.end()) {
            const std::string number = "W1890000" + std::to_string(1000 + freeCards.size() + 1);
            card = freeCards.emplace(visitor->cuid, cards->issue(number, "f" + std::to_string(500000 + freeCards.size()),
                                                                  kFreeZoneMinutes, 7))
                       .first;
        }
        return Answer::make(200,
                            page("免费专区", "<p>免费专区的影视节目在Velantra网络下无需认证即可观看。</p>"
                                                 + bridgeLink({{"account", card->second.number}, {"pwd", card->second.password}},
                                                              "领取时长卡")),
                            kHtml);
    }
};

ActivityPages::ActivityPages(const OperatorBooks& books) : state_(std::make_shared<State>(books))
{
    server_.route("GET", std::string("/") + kHelpSegment + "/help/help_khd.html", [](const RecordedRequest&) {
        return Answer::make(200,
                            page("如何获取时长豆", "<p>每日签到、分享和下载应用都可以获得时长豆。</p>"
                                                  "<a href=\"tel:4008200000\">联系客服</a>"),
                            kHtml);
    });
    server_.route("GET", kLotteryPath, [state = state_](const RecordedRequest& request) { return state->lottery(request); });
    server_.route("GET", kFreeZonePath, [state = state_](const RecordedRequest& request) { return state->freeZone(request); });
}

std::string ActivityPages::name() const
{
    return "activity pages";
}

void ActivityPages::addSettings(DeploymentSettings& settings) const
{
    settings.set("/service/helpPort", server_.port());
    settings.set("/service/helpPathSegment", kHelpSegment);
    settings.set("/activity/lotteryKey", kLotteryKey);
    settings.set("/activity/freezoneKey", kFreeZoneKey);
    settings.set("/activity/bridgeHosts", std::vector<std::string>{server_.host()});
    Lab::describe(settings, "/lab/activityPages", server_);
}

HttpServer& ActivityPages::server()
{
    return server_;
}

std::string ActivityPages::url(const std::string& pathAndQuery) const
{
    return server_.url(pathAndQuery);
}

std::string ActivityPages::lotteryUrl() const
{
    return url(std::string(kLotteryPath) + "?type=lottery");
}

std::string ActivityPages::freeZoneUrl() const
{
    return url(kFreeZonePath);
}

} // namespace lab
