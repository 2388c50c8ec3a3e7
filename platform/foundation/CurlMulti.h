#pragma once

#include "CurlTransfer.h"
#include "RunLoop.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnd {

// The libcurl multi handle of one thread, driven by that thread's run loop: libcurl's sockets are
// watched as run-loop fds and its timer is a timerfd on the same loop (real time, as libcurl
// measures it; the requests' own time-outs are fnd::Timers and follow fnd::Clock). A timer due at
// once is a call posted to the loop instead.
// Connections are pooled and kept alive between transfers of the same thread.
class CurlMulti {
public:
    // The calling thread's multi handle, created on first use on RunLoop::current().
    static CurlMulti& current();

    RunLoop& loop() { return loop_; }

    // Starts `easy`; `transfer` is kept alive until remove(easy).
    void add(CURL* easy, std::shared_ptr<CurlTransfer> transfer);
    // Stops `easy` at once (nothing more is read or written) and lets go of its transfer.
    void remove(CURL* easy);
    // Called from inside libcurl's callbacks: `transfer` gets curlDeliver() once libcurl returns.
    void deliverAfterAction(CURL* easy);
    // Transfers added and not yet removed.
    std::size_t activeTransfers() const { return transfers_.size(); }

    // Fails every transfer with `error` at once (their receivers hear it before this returns) and
    // keeps it as stoppedBy(), with which URLConnection fails the exchanges started later.
    void stop(const URLError& error);
    const std::optional<URLError>& stoppedBy() const { return stoppedBy_; }

    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

private:
    CurlMulti();
    static int socketCallback(CURL* easy, curl_socket_t fd, int what, void* userp, void* socketp);
    static int timerCallback(CURLM* multi, long timeoutMs, void* userp);
    void socketReady(curl_socket_t fd, unsigned events);
    void timerFired();
    void act(curl_socket_t fd, int mask);
    void failUnwatched();
    void readMessages();
    void fail(const std::shared_ptr<CurlTransfer>& transfer, URLError error);
    void deliverPending();

    RunLoop& loop_;
    CURLM* multi_ = nullptr;
    int timerFd_ = -1;
    RunLoop::WatchId timerWatch_ = 0;
    bool closing_ = false;
    bool actionPosted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // seen by calls posted to the loop
    std::unordered_map<curl_socket_t, RunLoop::WatchId> sockets_;
    std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> transfers_;
    std::vector<std::shared_ptr<CurlTransfer>> pending_;
    // Transfers whose socket the loop could not watch, with the cause (an errno value), met inside
    // libcurl.
    std::vector<std::pair<CURL*, int>> unwatched_;
    std::optional<URLError> stoppedBy_;
};

}  // namespace fnd
