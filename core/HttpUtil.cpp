#include "HttpUtil.h"

#include "HttpUtilDelegate.h"
#include "PortalRedirect.h"
#include "RunLoop.h"
#include "Timer.h"
#include "URLConnection.h"
#include "Utf8.h"

namespace {

constexpr double kRedirectRequestTimeout = 15;
constexpr const char* kPortalUserAgent = "CDMA+WLAN";

struct Redirect {
    std::string address;
    bool byMeta;
};

std::optional<Redirect> findRedirect(std::string_view page) {
    std::optional<std::string_view> address = PortalRedirect::metaRefreshFirstUrl(page);
    const bool byMeta = address.has_value();
    if (!address) address = PortalRedirect::scriptLocation(page);
    if (!address || address->size() > HttpUtil::kMaximumRedirectLength || !fnd::Utf8::isValid(*address)) {
        return std::nullopt;
    }
    return Redirect{std::string(*address), byMeta};
}

}  // namespace

std::shared_ptr<HttpUtil> HttpUtil::create() {
    return std::make_shared<HttpUtil>(Passkey{});
}

HttpUtil::HttpUtil(Passkey) {}

HttpUtil::~HttpUtil() {
    closeConnection();
}

int HttpUtil::statusCode() const {
    return response_ ? response_->statusCode() : 0;
}

void HttpUtil::closeConnection() {
    std::lock_guard guard(lock_);
    if (timeoutTimer_) {
        timeoutTimer_->invalidate();
        timeoutTimer_.reset();
    }
    delegate_ = nullptr;
    if (conn_) {
        conn_->cancel();
        conn_.reset();
    }
}

void HttpUtil::DoHttpRequest(const fnd::URLRequest& request, HttpUtilDelegate* delegate) {
    closeConnection();
    delegate_ = delegate;
    finished_ = false;
    failed_ = false;
    data_.clear();
    ++exchange_;
    running_ = shared_from_this();
    conn_ = fnd::URLConnection::start(request, this);
    startTimer();
}

void HttpUtil::startTimer() {
    const int seconds = timeout_ > 0 ? timeout_ : kDefaultTimeout;
    // The timer never outlives the exchange it guards: every end of the exchange invalidates it.
    timeoutTimer_ = fnd::Timer::schedule(seconds, false, [this](fnd::Timer&) { cancelURLConnection(); });
}

void HttpUtil::cancelURLConnection() {
    const std::shared_ptr<HttpUtil> self = running_;
    const unsigned long timedOut = exchange_;
    failed_ = true;
    if (delegate_) delegate_->httputilDidfailed(*this);
    // The delegate may have started the next exchange already; that one stays.
    if (exchange_ == timedOut) cancel();
}

void HttpUtil::cancel() {
    const std::shared_ptr<HttpUtil> self = std::move(running_);
    closeConnection();
    finished_ = true;
}

void HttpUtil::connectionDidReceiveResponse(fnd::URLConnection& connection, const fnd::URLResponse& response) {
    if (&connection != conn_.get()) return;
    response_ = response;
}

void HttpUtil::connectionDidReceiveData(fnd::URLConnection& connection, std::string_view data) {
    if (&connection != conn_.get()) return;
    data_.append(data);
}

void HttpUtil::connectionDidFinishLoading(fnd::URLConnection& connection) {
    if (&connection != conn_.get()) return;
    const std::shared_ptr<HttpUtil> self = std::move(running_);
    std::lock_guard guard(lock_);
    finished_ = true;
    if (timeoutTimer_) {
        timeoutTimer_->invalidate();
        timeoutTimer_.reset();
    }
    if (delegate_) delegate_->httputilDidFinishLoading(*this);
}

void HttpUtil::connectionDidFailWithError(fnd::URLConnection& connection, const fnd::URLError& error) {
    if (&connection != conn_.get()) return;
    const std::shared_ptr<HttpUtil> self = std::move(running_);
    error_ = error;
    // A reply over its maximum length is dropped whole, and its memory with it.
    if (error.code() == fnd::URLError::DataLengthExceedsMaximum) std::string().swap(data_);
    if (timeoutTimer_) {
        timeoutTimer_->invalidate();
        timeoutTimer_.reset();
    }
    finished_ = true;
    failed_ = true;
    // An exchange the platform cancelled (the program's quit stops loading) ends as cancel() ends
    // one: nothing is told of it.
    if (error.code() == fnd::URLError::Cancelled) return;
    if (delegate_) delegate_->httputilDidfailed(*this);
}

void HttpUtil::WaitForFinish() {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    while (!finished_) loop.runOnce();
}

const std::string& HttpUtil::DoHttpRequestAndWait(const fnd::URLRequest& request) {
    DoHttpRequest(request, nullptr);
    WaitForFinish();
    return data_;
}

const std::string& HttpUtil::DoHttpRequestGetAndWait(const fnd::URLRequest& request, bool recursive) {
    HttpUtilDelegate* const tracer = delegate_;
    fnd::URLRequest next = request;
    for (int followed = 0;; ++followed) {
        DoHttpRequestAndWait(next);
        if (tracer) {
            tracer->httputilDidDebugMessage("ret =======>");
            tracer->httputilDidDebugMessage(data_);
        }
        if (!recursive || failed_ || followed == kMaximumRedirectPages) return data_;
        const std::optional<Redirect> redirect = findRedirect(data_);
        if (!redirect) return data_;
        next = fnd::URLRequest(redirect->address, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData,
                               kRedirectRequestTimeout);
        next.setValueForHTTPHeaderField(kPortalUserAgent, "User-Agent");
        if (tracer) {
            tracer->httputilDidDebugMessage((redirect->byMeta ? "meta request =======> " : "script request =======> ") +
                                            redirect->address);
        }
    }
}

std::optional<std::string> HttpUtil::getNextURLRequestWithData(std::string_view data) {
    std::optional<Redirect> redirect = findRedirect(data);
    if (!redirect) return std::nullopt;
    return std::move(redirect->address);
}
