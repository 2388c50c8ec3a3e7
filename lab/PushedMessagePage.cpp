#include "PushedMessagePage.h"

#include "FormDecoding.h"
#include "TrackingServer.h"

#include "PercentEncoding.h"

#include <string_view>

namespace lab {

PushedMessagePage::PushedMessagePage(TrackingServer& server)
    : url_(server.url(kPath)), loopUrl_(server.url(kLoopPath)), redirectUrl_(server.url(kRedirectPath)) {
    const auto loops = std::make_shared<std::atomic<long>>(0);
    server.server().route("GET", kLoopPath, [loops](const RecordedRequest&) {
        ++*loops;
        return Answer::redirect(302, kLoopPath);
    });
    server.server().route("GET", kLoopCountPath, [loops](const RecordedRequest&) {
        return Answer::make(200, std::to_string(loops->load()) + "\n");
    });
    server.server().route("GET", kRedirectPath, [](const RecordedRequest& request) {
        constexpr std::string_view kTo = "to=";
        if (request.query.rfind(kTo, 0) != 0) return Answer::make(400, "the query names no address: to=ADDRESS\n");
        return Answer::redirect(302, percentDecoded(request.query.substr(kTo.size())));
    });
    server.server().route("GET", kPath, [held = held_](const RecordedRequest&) {
        const Answer answer = Answer::page(kTitle, "Skarvent WiFi 新增热点覆盖，欢迎体验。");
        return *held ? answer.heldUntilRelease() : answer;
    });
}

std::string PushedMessagePage::redirectUrl(const std::string& target) const {
    return redirectUrl_ + "?to=" + fnd::PercentEncoding::encode(target);
}

}  // namespace lab
