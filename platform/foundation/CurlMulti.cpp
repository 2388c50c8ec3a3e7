#include "CurlMulti.h"

#include "Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <sys/timerfd.h>
#include <unistd.h>

namespace fnd {

CurlMulti& CurlMulti::current() {
    // Built after the thread's run loop, so it is torn down before that loop.
    thread_local CurlMulti instance;
    return instance;
}

CurlMulti::CurlMulti() : loop_(RunLoop::current()) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl cannot start");
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("libcurl cannot create a multi handle");
    timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ < 0) {
        curl_multi_cleanup(multi_);
        throw std::runtime_error(std::string("timerfd_create: ") + std::strerror(errno));
    }
    timerWatch_ = loop_.watchFd(timerFd_, RunLoop::Readable, [this](unsigned) { timerFired(); });
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti() {
    closing_ = true;
    alive_.reset();
    auto transfers = std::move(transfers_);
    transfers_.clear();
    pending_.clear();
    for (auto& [easy, transfer] : transfers) curl_multi_remove_handle(multi_, easy);
    transfers.clear();
    for (auto& [fd, watch] : sockets_) loop_.unwatchFd(watch);
    sockets_.clear();
    loop_.unwatchFd(timerWatch_);
    close(timerFd_);
    curl_multi_cleanup(multi_);
}

void CurlMulti::add(CURL* easy, std::shared_ptr<CurlTransfer> transfer) {
    transfers_[easy] = std::move(transfer);
    CURLMcode code = curl_multi_add_handle(multi_, easy);
    if (code != CURLM_OK) {
        transfers_.erase(easy);
        throw std::runtime_error(std::string("curl_multi_add_handle: ") + curl_multi_strerror(code));
    }
}

void CurlMulti::remove(CURL* easy) {
    auto found = transfers_.find(easy);
    if (found == transfers_.end()) return;
    // Keep the transfer alive until this call is over: the caller may be one of its own methods.
    auto transfer = std::move(found->second);
    transfers_.erase(found);
    curl_multi_remove_handle(multi_, easy);
}

void CurlMulti::deliverAfterAction(CURL* easy) {
    auto found = transfers_.find(easy);
    if (found == transfers_.end()) return;
    if (std::find(pending_.begin(), pending_.end(), found->second) == pending_.end()) {
        pending_.push_back(found->second);
    }
}

int CurlMulti::socketCallback(CURL* easy, curl_socket_t fd, int what, void* userp, void*) {
    auto* self = static_cast<CurlMulti*>(userp);
    if (self->closing_) return 0;
    auto found = self->sockets_.find(fd);
    if (what == CURL_POLL_REMOVE) {
        if (found != self->sockets_.end()) {
            self->loop_.unwatchFd(found->second);
            self->sockets_.erase(found);
        }
        return 0;
    }
    unsigned events = ((what & CURL_POLL_IN) ? RunLoop::Readable : 0u) |
                      ((what & CURL_POLL_OUT) ? RunLoop::Writable : 0u);
    // No exception may cross libcurl, and an error returned to it would end every transfer and
    // leave the multi handle refusing new ones while they stay added: a socket the loop cannot
    // watch (no descriptor or memory left for the watch) fails its own transfer once libcurl has
    // returned (failUnwatched). Until then libcurl waits on it in vain, which costs nothing.
    try {
        if (found != self->sockets_.end()) {
            self->loop_.updateFd(found->second, events);
        } else {
            self->sockets_[fd] = self->loop_.watchFd(fd, events, [self, fd](unsigned ready) {
                self->socketReady(fd, ready);
            });
        }
    } catch (const std::system_error& error) {
        // The cause as its number: with no descriptor left, nothing here may need one (as some
        // checking runtimes do for a virtual call).
        const int cause = error.code().value();
        Log::error(std::string("cannot watch a transfer's socket: ") + std::strerror(cause));
        self->unwatched_.emplace_back(easy, cause);
    }
    return 0;
}

int CurlMulti::timerCallback(CURLM*, long timeoutMs, void* userp) {
    auto* self = static_cast<CurlMulti*>(userp);
    // A stale expiry only makes libcurl look at its timers once more, which does no harm, so a
    // cancelled timer is left to run out rather than disarmed with another system call.
    if (timeoutMs < 0) return 0;
    if (timeoutMs == 0) {
        // "At once" is a later pass of the loop, never inside libcurl.
        if (!self->actionPosted_) {
            self->actionPosted_ = true;
            self->loop_.post([self, alive = std::weak_ptr<bool>(self->alive_)] {
                if (alive.expired()) return;
                self->actionPosted_ = false;
                self->act(CURL_SOCKET_TIMEOUT, 0);
            });
        }
        return 0;
    }
    itimerspec spec{};
    spec.it_value.tv_sec = timeoutMs / 1000;
    spec.it_value.tv_nsec = (timeoutMs % 1000) * 1000000L;
    return timerfd_settime(self->timerFd_, 0, &spec, nullptr) == 0 ? 0 : -1;
}

void CurlMulti::socketReady(curl_socket_t fd, unsigned events) {
    int mask = 0;
    if (events & (RunLoop::Readable | RunLoop::Hangup)) mask |= CURL_CSELECT_IN;
    if (events & RunLoop::Writable) mask |= CURL_CSELECT_OUT;
    // An error alone would make libcurl fail the transfer without looking; with both directions
    // it reads the socket and reports the real cause.
    if (events & RunLoop::Error) mask |= CURL_CSELECT_ERR | CURL_CSELECT_IN | CURL_CSELECT_OUT;
    act(fd, mask);
}

void CurlMulti::timerFired() {
    std::uint64_t expirations = 0;
    while (read(timerFd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    act(CURL_SOCKET_TIMEOUT, 0);
}

void CurlMulti::act(curl_socket_t fd, int mask) {
    int running = 0;
    CURLMcode code = curl_multi_socket_action(multi_, fd, mask, &running);
    failUnwatched();
    if (code != CURLM_OK) throw std::runtime_error(std::string("curl_multi_socket_action: ") + curl_multi_strerror(code));
    readMessages();
    deliverPending();
}

void CurlMulti::failUnwatched() {
    for (const auto& [easy, cause] : std::exchange(unwatched_, {})) {
        auto found = transfers_.find(easy);
        // A socket of the connection pool's own (a kept-alive connection watched for its close)
        // belongs to no transfer: left unwatched, the connection is checked before it is reused.
        if (found == transfers_.end()) continue;
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        fail(found->second, URLError(URLError::CannotConnectToHost,
                                     "cannot watch the connection to " + std::string(url ? url : "the server") + ": " + std::strerror(cause)));
    }
}

void CurlMulti::fail(const std::shared_ptr<CurlTransfer>& transfer, URLError error) {
    // The transfer may remove itself: it is kept here until it has heard.
    const std::shared_ptr<CurlTransfer> kept = transfer;
    kept->curlTransferFailed(std::move(error));
    if (std::find(pending_.begin(), pending_.end(), kept) == pending_.end()) pending_.push_back(kept);
}

void CurlMulti::stop(const URLError& error) {
    stoppedBy_ = error;
    std::vector<std::shared_ptr<CurlTransfer>> running;
    for (const auto& [easy, transfer] : transfers_) running.push_back(transfer);
    for (const auto& transfer : running) fail(transfer, error);
    deliverPending();
}

void CurlMulti::readMessages() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        CURLcode result = message->data.result;
        auto found = transfers_.find(easy);
        if (found == transfers_.end()) continue;
        auto transfer = found->second;
        transfer->curlTransferDone(result);
        if (std::find(pending_.begin(), pending_.end(), transfer) == pending_.end()) pending_.push_back(transfer);
    }
}

void CurlMulti::deliverPending() {
    while (!pending_.empty()) {
        auto batch = std::move(pending_);
        pending_.clear();
        for (auto& transfer : batch) transfer->curlDeliver();
    }
}

}  // namespace fnd
