#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace lab {

class TrackingServer;

// The web page a pushed message points to, served by the tracking server's host: GET
// "/push/message.html" answers a small HTML page titled "消息详情". The route is installed on
// `server` at construction and stays until the server goes.
class PushedMessagePage {
public:
    static constexpr const char* kPath = "/push/message.html";
    static constexpr const char* kTitle = "消息详情";

    explicit PushedMessagePage(TrackingServer& server);

    // The page's address.
    const std::string& url() const { return url_; }
    // While held, the page's answers wait for the server's release().
    void setHeld(bool held) { *held_ = held; }

private:
    std::string url_;
    std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace lab
