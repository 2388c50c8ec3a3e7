#include "PushedMessagePage.h"

#include "TrackingServer.h"

namespace lab {

PushedMessagePage::PushedMessagePage(TrackingServer& server) : url_(server.url(kPath)) {
    server.server().route("GET", kPath, [held = held_](const RecordedRequest&) {
        const Answer answer = Answer::make(200,
                                           std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") +
                                               kTitle + "</title></head><body><h1>" + kTitle +
                                               "</h1><p>Skarvent WiFi 新增热点覆盖，欢迎体验。</p></body></html>",
                                           "text/html; charset=utf-8");
        return *held ? answer.heldUntilRelease() : answer;
    });
}

}  // namespace lab
