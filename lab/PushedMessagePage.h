#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace lab {

class TrackingServer;

// The web page a pushed message points to, served by the tracking server's host: GET
// "/push/message.html" answers a small HTML page titled "消息详情", GET "/push/loop.html" a 302
// redirect to itself, without end (a broken page), and GET "/push/loop-count" how many times the
// loop page was asked for (for trying the loop by hand). GET "/push/redirect?to=ADDRESS" answers a
// 302 redirect to ADDRESS (percent-decoded), wherever it leads: a hostile page, for trying by hand
// what a redirect may name ("file:///etc/passwd", a named pipe). The routes are installed on
// `server` at construction and stay until the server goes.
class PushedMessagePage {
public:
    static constexpr const char* kPath = "/push/message.html";
    static constexpr const char* kLoopPath = "/push/loop.html";
    static constexpr const char* kLoopCountPath = "/push/loop-count";
    static constexpr const char* kRedirectPath = "/push/redirect";
    static constexpr const char* kTitle = "消息详情";

    explicit PushedMessagePage(TrackingServer& server);

    // The page's address.
    const std::string& url() const { return url_; }
    // The address of the page that redirects to itself.
    const std::string& loopUrl() const { return loopUrl_; }
    // The address of a page that redirects to `target`.
    std::string redirectUrl(const std::string& target) const;
    // While held, the page's answers wait for the server's release().
    void setHeld(bool held) { *held_ = held; }

private:
    std::string url_;
    std::string loopUrl_;
    std::string redirectUrl_;
    std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace lab
