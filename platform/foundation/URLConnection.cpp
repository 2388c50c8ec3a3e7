/*
 * Loads an http or https address through libcurl's multi interface on a run loop and reports to a
 * delegate. start() makes the connection, and begin() checks the address, arms the time-out and
 * starts the first step with startHop(). Each step of a redirect chain gets its own easy handle.
 * libcurl's header, body and TLS callbacks only record events in Impl's queue, and curlDeliver()
 * hands them to the delegate once libcurl has returned. curlTransferDone() then either starts the
 * next step through followRedirect() or ends the exchange through finishWith(), which frees the
 * transfer and queues the last event.
 */
#include "URLConnection.h"

#include "Bundle.h"
#include "Clock.h"
#include "CurlShare.h"
#include "CurlMulti.h"
#include "ResponseHead.h"
#include "RunLoop.h"
#include "Timer.h"
#include "TlsTrust.h"
#include "URLConnectionDelegate.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace fnd {

namespace {

// These are the statuses followed when the request follows redirects; any other status, 304 among
// them, is handed on as the answer.
bool isFollowedStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why libcurl could not load the address; `verifyResult` is OpenSSL's verdict on the peer.
URLError errorForCurlCode(CURLcode code, long verifyResult, std::string description) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {URLError::UnsupportedURL, std::move(description)};
    case CURLE_URL_MALFORMAT:
        return {URLError::BadURL, std::move(description)};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {URLError::CannotFindHost, std::move(description)};
    case CURLE_COULDNT_CONNECT:
        return {URLError::CannotConnectToHost, std::move(description)};
    case CURLE_OPERATION_TIMEDOUT:
        return {URLError::TimedOut, std::move(description)};
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return {URLError::NetworkConnectionLost, std::move(description)};
    case CURLE_WEIRD_SERVER_REPLY:
        return {URLError::BadServerResponse, std::move(description)};
    case CURLE_BAD_CONTENT_ENCODING:
        return {URLError::CannotDecodeContentData, std::move(description)};
    case CURLE_TOO_MANY_REDIRECTS:
        return {URLError::HTTPTooManyRedirects, std::move(description)};
    // Only an expired or not yet valid certificate gets its own code; every other failed peer
    // check reads as untrusted.
    case CURLE_PEER_FAILED_VERIFICATION:
        if (verifyResult == X509_V_ERR_CERT_HAS_EXPIRED || verifyResult == X509_V_ERR_CERT_NOT_YET_VALID)
            return {URLError::ServerCertificateHasBadDate, std::move(description)};
        return {URLError::ServerCertificateUntrusted, std::move(description)};
    // When the trust store cannot be built, the context callback returns CURLE_SSL_CACERT_BADFILE,
    // so that failure lands here as a failed secure connection.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
        return {URLError::SecureConnectionFailed, std::move(description)};
    default:
        return {URLError::Unknown, std::move(description)};
    }
}

}  // namespace

// Holds everything one exchange keeps across its steps: original stays the caller's request for
// the time-out limits and originalRequest(), while hop changes with each redirect.
struct URLConnection::Impl {
    // Running lasts until finishWith() makes it Ended or cancel() makes it Cancelled; callbacks,
    // timers and posted failures check it so they do nothing after the end.
    enum class State { Running, Ended, Cancelled };

    // One delegate call waiting in the queue; only the fields that match its kind are filled.
    struct Event {
        enum Kind { Response, Data, Finish, Fail } kind;
        URLResponse response;
        std::string data;
        std::optional<URLError> error;
    };

    Impl(const URLRequest& request, URLConnectionDelegate* delegate)
        : original(request), hop(request), delegate(delegate), multi(CurlMulti::current()) {}

    URLRequest original;
    URLRequest hop;  // what the current step of a redirect chain asks for
    URLConnectionDelegate* delegate;
    // The calling thread's multi at construction; transfers, posted failures and timers all go
    // through it and its loop.
    CurlMulti& multi;
    State state = State::Running;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // Records whether easy is added to the multi, so that it is removed at most once before
    // cleanup.
    bool inMulti = false;
    std::shared_ptr<Timer> timeout;
    double startedAt = 0;
    double lastProgress = 0;
    // libcurl writes its detailed error text here; each step clears it so that text left by an
    // earlier step is not reported.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Set by the TLS context callback when the trust store cannot be built, and preferred over
    // libcurl's own text when the transfer fails.
    std::string tlsSetupError;
    // Counts redirects across the whole chain, not per step.
    int redirects = 0;

    // The answer of the current step.
    ResponseHead head;
    // Whether this step's Response event is queued; the first body data queues one if not.
    bool responseQueued = false;
    // The absolute Location of a redirect being followed; while it is set, the step's body is
    // dropped and curlTransferDone() moves on to the next step.
    std::string redirectTarget;
    // Body bytes of the answer taken in so far, and whether the next piece passed the request's
    // maximum body length.
    std::size_t bodyLength = 0;
    bool overLimit = false;

    std::deque<Event> events;
    // Set while curlDeliver() runs, so a delegate call that leads back into it leaves the queue to
    // the outer call and events keep their order.
    bool delivering = false;

    // Forgets what the answer of the step before left besides its head (a status line clears the
    // head as it begins the next answer).
    void resetAnswer() {
        responseQueued = false;
        redirectTarget.clear();
        bodyLength = 0;
    }

    // When the exchange times out unless more progress comes: the idle limit counted from the last
    // progress, or the whole exchange's limit when that comes first.
    double timeoutDue() const {
        // Example: with lastProgress 100, an idle interval of 60, startedAt 90 and a total of 30,
        // the idle limit is 160 and the total limit 120, so 120 is returned. A total of 0 means
        // the whole exchange has no limit.
        const double idle = lastProgress + original.timeoutInterval();
        const double total = original.totalTimeoutInterval();
        return total > 0 ? std::min(idle, startedAt + total) : idle;
    }

    // The absolute address the answer's Location field points to, or empty when it has none that
    // resolves against the current address.
    std::string redirectTargetOfAnswer() const {
        const std::vector<URLHeaders::Field>& fields = head.fields();
        auto location = std::find_if(fields.begin(), fields.end(), [](const URLHeaders::Field& field) {
            return URLHeaders::sameName(field.first, "Location");
        });
        // An empty Location counts as none, so the answer is handed on as it is.
        if (location == fields.end() || location->second.empty()) return {};
        std::string target;
        CURLU* url = curl_url();
        char* resolved = nullptr;
        if (curl_url_set(url, CURLUPART_URL, hop.url().c_str(), 0) == CURLUE_OK &&
            curl_url_set(url, CURLUPART_URL, location->second.c_str(), 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
            target = resolved;
        }
        curl_free(resolved);
        curl_url_cleanup(url);
        return target;
    }

    void queueResponse() {
        URLHeaders headers;
        for (const auto& [name, value] : head.fields()) headers.add(name, value);
        // The response carries the current hop's address, so after redirects it names the last
        // address rather than the original one.
        events.push_back({Event::Response, URLResponse(hop.url(), head.status(), std::move(headers)), {}, std::nullopt});
        responseQueued = true;
    }
};

namespace {

// Declared here so startHop() can hand these to libcurl; they are defined after
// URLConnectionCallbacks, which reaches into Impl.
size_t headerCallback(char* buffer, size_t size, size_t count, void* userdata);
size_t writeCallback(char* buffer, size_t size, size_t count, void* userdata);
CURLcode sslContextCallback(CURL*, void* sslContext, void* userdata);

}  // namespace

URLConnection::URLConnection(Passkey, const URLRequest& request, URLConnectionDelegate* delegate)
    : impl_(std::make_unique<Impl>(request, delegate)) {}

URLConnection::~URLConnection() {
    releaseTransfer();
}

std::shared_ptr<URLConnection> URLConnection::start(const URLRequest& request, URLConnectionDelegate* delegate) {
    // The connection must be shared before begin(), because begin() and startHop() call
    // shared_from_this() and weak_from_this().
    auto connection = std::make_shared<URLConnection>(Passkey{}, request, delegate);
    connection->begin();
    return connection;
}

const URLRequest& URLConnection::originalRequest() const {
    return impl_->original;
}

const std::string& URLConnection::currentURL() const {
    return impl_->hop.url();
}

std::string URLConnection::defaultUserAgent() {
    // The bundle does not change while the process runs; read it once.
    static const std::string agent = [] {
        // The executable's name is a valid product token (the display name has a blank).
        std::string product = Bundle::main().infoString("CFBundleExecutable");
        // When the bundle gives no executable name, a fixed product token is used.
        if (product.empty()) product = "tivorowifi";
        std::string version = Bundle::main().infoString("CFBundleVersion");
        if (!version.empty()) product += "/" + version;
        // The agent is product, then /version when the bundle has one, then libcurl/ and the
        // running libcurl's version; an executable app at version 3 gives "app/3 libcurl/"
        // followed by that version.
        return product + " libcurl/" + curl_version_info(CURLVERSION_NOW)->version;
    }();
    return agent;
}

void URLConnection::begin() {
    CURLU* parsed = curl_url();
    CURLUcode parseResult = curl_url_set(parsed, CURLUPART_URL, impl_->original.url().c_str(), 0);
    char* scheme = nullptr;
    if (parseResult == CURLUE_OK) curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    std::string schemeText = scheme ? scheme : "";
    curl_free(scheme);
    curl_url_cleanup(parsed);

    // Every early failure goes through failLater(), so the delegate never hears of it from inside
    // start().
    if (parseResult != CURLUE_OK) {
        failLater(URLError::BadURL, "\"" + impl_->original.url() + "\" is not a valid URL: " + curl_url_strerror(parseResult));
        return;
    }
    // Only http and https are loaded; startHop() gives libcurl the same list.
    if (schemeText != "http" && schemeText != "https") {
        failLater(URLError::UnsupportedURL, "the scheme \"" + schemeText + "\" is not supported");
        return;
    }
    // Once the multi has been stopped, as stopLoading() does, a new connection fails at once with
    // the stop's error.
    if (const std::optional<URLError>& stopped = impl_->multi.stoppedBy()) {
        failLater(stopped->code(), stopped->description());
        return;
    }

    // Both clocks start now, so the first idle limit counts from the start of the exchange.
    impl_->startedAt = impl_->lastProgress = Clock::now();
    scheduleTimeout(impl_->timeoutDue());
    startHop();
}

void URLConnection::startHop() {
    Impl& d = *impl_;
    // The previous step's head and answer state are cleared before the new handle can deliver
    // header lines.
    d.head.clear();
    d.resetAnswer();
    // A fresh handle for every step of a redirect chain (curl_easy_reset would keep the cookie
    // engine's file list of the previous step).
    if (d.easy) curl_easy_cleanup(d.easy);
    d.easy = curl_easy_init();
    if (!d.easy) throw std::runtime_error("libcurl cannot create a handle");
    curl_slist_free_all(d.headerList);
    d.headerList = nullptr;
    d.errorBuffer[0] = '\0';

    CURL* easy = d.easy;
    const URLRequest& request = d.hop;
    curl_easy_setopt(easy, CURLOPT_URL, request.url().c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, d.errorBuffer);
    // Keeps libcurl from using signals, which a process with several threads needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed in followRedirect(), one handle per step, so that the method
    // rewriting there applies; libcurl does not follow them itself.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    // Both user pointers are this connection, and connectionOf() casts them back;
    // releaseTransfer() in the destructor frees the handle before the connection goes.
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Bodies are decoded whatever Accept-Encoding the caller sends; a caller's own header wins.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_SHARE, CurlShare::shared().handle());
    // An empty file name turns on libcurl's cookie engine without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes the handshake fail unless the certificate names the host being connected
    // to.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trust store is TlsTrust's, installed by the context callback; libcurl loading its own
    // CA bundle for every connection would only cost time.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    // An exchange ended while its host name is still being looked up leaves the lookup to finish
    // on its own instead of waiting for it (up to the resolver's time-out, seconds when a DNS
    // answer is lost) on the run loop's thread: a cancel, or the program's quit, is not held up.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);

    // libcurl's own retry of a request on a kept-alive connection found dead only happens on a
    // reused connection.
    if (request.sentAtMostOnce()) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);

    // GET and HEAD send no body. Every other method sends the body when there is one, and POST
    // always sets a body size, even 0.
    const std::string& method = request.httpMethod();
    const std::string& body = request.httpBody();
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        } else {
            // Any other method, such as PUT or DELETE, is sent as written.
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (method == "POST" || !body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            // libcurl does not copy POSTFIELDS. The pointer stays valid because d.hop holds the
            // body until followRedirect() replaces it, and startHop() then makes a new handle.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        }
    }

    for (const auto& [name, value] : request.allHTTPHeaderFields().fields()) {
        // "Name;" is libcurl's way of sending a field with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // libcurl keeps this list rather than a copy, so it lives in Impl and is freed only
        // together with the handle.
        d.headerList = curl_slist_append(d.headerList, line.c_str());
    }
    // An empty Expect field keeps libcurl from sending Expect: 100-continue before a body, unless
    // the caller sets that field itself.
    if (!request.allHTTPHeaderFields().contains("Expect")) d.headerList = curl_slist_append(d.headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, d.headerList);
    if (!request.allHTTPHeaderFields().contains("User-Agent")) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, defaultUserAgent().c_str());  // libcurl copies it
    }

    // The multi gets a shared_ptr that owns the connection but points at its CurlTransfer part, so
    // the connection lives as long as that pointer is held.
    d.multi.add(easy, std::shared_ptr<CurlTransfer>(shared_from_this(), static_cast<CurlTransfer*>(this)));
    d.inMulti = true;
}

void URLConnection::failLater(int code, std::string description) {
    auto self = shared_from_this();
    // Posted to the loop so that the delegate hears of the failure after start() returns. If a
    // cancel comes first, state is no longer Running and the post does nothing.
    impl_->multi.loop().post([self, code, description = std::move(description)]() mutable {
        if (self->impl_->state != Impl::State::Running) return;
        self->finishWith(URLError(code, std::move(description)));
        self->curlDeliver();
    });
}

void URLConnection::scheduleTimeout(double fireDate) {
    // The timer holds only a weak reference, so a pending time-out does not keep a dropped
    // connection alive.
    std::weak_ptr<URLConnection> weak = weak_from_this();
    impl_->timeout = Timer::scheduleAt(
        fireDate, 0, false,
        [weak](Timer&) {
            if (auto self = weak.lock()) self->timedOut();
        },
        impl_->multi.loop());
}

void URLConnection::timedOut() {
    Impl& d = *impl_;
    if (d.state != Impl::State::Running) return;
    // The idle interval counts from the last sign of progress; data that arrived meanwhile moves it
    // on, up to the limit of the whole exchange.
    const double due = d.timeoutDue();
    // Example: with an idle interval of 60, a timer due at 120 and progress at 130, the new limit
    // is 190, so a later timer is scheduled and the exchange does not fail yet.
    if (Clock::now() < due) {
        scheduleTimeout(due);
        return;
    }
    finishWith(URLError(URLError::TimedOut, "The request timed out."));
    curlDeliver();
}

void URLConnection::releaseTransfer() {
    Impl& d = *impl_;
    // The timer is invalidated first so it cannot fire into a connection that has no transfer
    // left.
    if (d.timeout) {
        d.timeout->invalidate();
        d.timeout.reset();
    }
    // The easy handle leaves the multi before curl_easy_cleanup frees it.
    if (d.inMulti) {
        d.multi.remove(d.easy);
        d.inMulti = false;
    }
    if (d.easy) curl_easy_cleanup(d.easy);
    d.easy = nullptr;
    curl_slist_free_all(d.headerList);
    d.headerList = nullptr;
}

void URLConnection::finishWith(std::optional<URLError> error) {
    Impl& d = *impl_;
    // Every end passes through here: the transfer is freed at once, and the Finish or Fail event
    // waits in the queue behind any Response and Data events queued before it.
    d.state = Impl::State::Ended;
    releaseTransfer();
    if (error) {
        d.events.push_back({Impl::Event::Fail, {}, {}, std::move(error)});
    } else {
        d.events.push_back({Impl::Event::Finish, {}, {}, std::nullopt});
    }
}

bool URLConnection::followRedirect() {
    Impl& d = *impl_;
    // The count rises before the check, so with kMaximumRedirects at N, the N-th redirect is
    // followed and the next one fails.
    if (++d.redirects > kMaximumRedirects) {
        finishWith(URLError(URLError::HTTPTooManyRedirects, "too many HTTP redirects"));
        return true;
    }
    URLRequest next = d.hop;
    next.setURL(d.redirectTarget);
    const std::string& method = next.httpMethod();
    const int status = d.head.status();
    // A 303 turns every method but GET and HEAD into GET, and a 301 or 302 turns POST into GET.
    // For example, PUT answered by 303 becomes GET, while PUT answered by 301 stays PUT with its
    // body.
    const bool becomesGet = (status == 303 && method != "HEAD" && method != "GET") ||
                            ((status == 301 || status == 302) && method == "POST");
    if (becomesGet) {
        next.setHTTPMethod("GET");
        next.setHTTPBody("");
        // Once the body is gone, the fields that describe it go too.
        next.removeHTTPHeaderField("Content-Type");
        next.removeHTTPHeaderField("Content-Length");
    }
    // startHop() reads d.hop, so d.hop must be replaced before it is called.
    d.hop = std::move(next);
    startHop();
    return true;
}

void URLConnection::curlTransferDone(int curlCode) {
    Impl& d = *impl_;
    // The handle leaves the multi here but stays alive until finishWith() or startHop(), because
    // the status and verify result are still read from it below.
    if (d.inMulti) {
        d.multi.remove(d.easy);
        d.inMulti = false;
    }
    if (d.state != Impl::State::Running) return;
    // A body past the limit makes libcurl end with a write error; the length error is reported in
    // its place.
    if (d.overLimit) {
        // What arrived of the reply and was not handed on yet goes with it.
        std::erase_if(d.events, [](const Impl::Event& event) { return event.kind == Impl::Event::Data; });
        d.events.shrink_to_fit();
        finishWith(URLError(URLError::DataLengthExceedsMaximum,
                            "the reply is longer than " + std::to_string(d.hop.maximumBodyLength()) + " bytes"));
        return;
    }
    const auto code = static_cast<CURLcode>(curlCode);
    // A followed redirect's answer was never queued, so the chain goes on with a new step.
    if (code == CURLE_OK && !d.redirectTarget.empty()) {
        followRedirect();
        return;
    }
    if (code == CURLE_OK) {
        // When neither the header end nor body data queued the answer, the status is taken from
        // libcurl so that the delegate still gets a response before the finish.
        if (!d.responseQueued) {
            long status = 0;
            curl_easy_getinfo(d.easy, CURLINFO_RESPONSE_CODE, &status);
            d.head.setStatus(static_cast<int>(status));
            d.queueResponse();
        }
        finishWith(std::nullopt);
        return;
    }
    // The result is read for every failure, but errorForCurlCode() uses it only for a failed peer
    // check.
    long verifyResult = X509_V_OK;
    curl_easy_getinfo(d.easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    // The trust store's own error comes first, then libcurl's detailed text, then the generic text
    // for the code.
    std::string description = !d.tlsSetupError.empty() ? d.tlsSetupError
                              : d.errorBuffer[0] != '\0' ? std::string(d.errorBuffer)
                                                         : std::string(curl_easy_strerror(code));
    finishWith(errorForCurlCode(code, verifyResult, std::move(description)));
}

void URLConnection::curlTransferFailed(URLError error) {
    // Ignored once the exchange has ended or been cancelled.
    if (impl_->state != Impl::State::Running) return;
    finishWith(std::move(error));
}

void URLConnection::curlDeliver() {
    Impl& d = *impl_;
    if (d.delivering) return;  // an outer call further up the stack goes on with the queue
    // Keeps the connection alive through delegate calls that may drop the last other reference to
    // it.
    auto self = shared_from_this();
    d.delivering = true;
    // A cancel from inside a delegate call stops delivery at once, since cancel() also clears the
    // queue.
    while (!d.events.empty() && d.state != Impl::State::Cancelled) {
        Impl::Event event = std::move(d.events.front());
        d.events.pop_front();
        URLConnectionDelegate* delegate = d.delegate;
        // Events are dropped when there is no delegate.
        if (!delegate) continue;
        switch (event.kind) {
        case Impl::Event::Response:
            delegate->connectionDidReceiveResponse(*this, event.response);
            break;
        case Impl::Event::Data:
            delegate->connectionDidReceiveData(*this, event.data);
            break;
        case Impl::Event::Finish:
            delegate->connectionDidFinishLoading(*this);
            break;
        case Impl::Event::Fail:
            delegate->connectionDidFailWithError(*this, *event.error);
            break;
        }
    }
    d.delivering = false;
}

void URLConnection::cancel() {
    Impl& d = *impl_;
    // A second cancel does nothing.
    if (d.state == Impl::State::Cancelled) return;
    // Keeps the connection alive until releaseTransfer() returns, even if releasing the transfer
    // drops the last other reference.
    auto self = shared_from_this();
    d.state = Impl::State::Cancelled;
    // Clearing the delegate and the queue means no call reaches the delegate after cancel(), even
    // from a delivery already under way.
    d.delegate = nullptr;
    d.events.clear();
    releaseTransfer();
}

void URLConnection::stopLoading(const std::string& reason) {
    // Stops the calling thread's multi with a Cancelled error; from then on begin() fails each new
    // connection with that error.
    CurlMulti::current().stop(URLError(URLError::Cancelled, reason));
}

URLConnection::SynchronousResult URLConnection::sendSynchronousRequest(const URLRequest& request) {
    // Collects the delegate calls into one result; a new response drops the body of any earlier
    // one.
    struct Collector : URLConnectionDelegate {
        SynchronousResult result;
        bool done = false;
        void connectionDidReceiveResponse(URLConnection&, const URLResponse& response) override {
            result.response = response;
            result.data.clear();
        }
        void connectionDidReceiveData(URLConnection&, std::string_view data) override { result.data.append(data); }
        void connectionDidFinishLoading(URLConnection&) override { done = true; }
        void connectionDidFailWithError(URLConnection&, const URLError& error) override {
            result.error = error;
            // A reply past the limit keeps no partial body, and swapping with an empty string
            // frees its memory as well.
            if (error.code() == URLError::DataLengthExceedsMaximum) std::string().swap(result.data);
            done = true;
        }
    };
    // Cancels on every way out, an exception from runOnce() included, so the collector on the
    // stack is never called after this returns. The guard is declared after the collector, so it
    // is destroyed first.
    struct CancelAtExit {
        std::shared_ptr<URLConnection> connection;
        ~CancelAtExit() { connection->cancel(); }
    };

    Collector collector;
    CancelAtExit guard{start(request, &collector)};
    RunLoop& loop = RunLoop::current();
    while (!collector.done) loop.runOnce();
    return std::move(collector.result);
}

namespace {

URLConnection& connectionOf(void* userdata) {
    return *static_cast<URLConnection*>(userdata);
}

}  // namespace

// libcurl callbacks only record what arrived; the delegate hears of it once libcurl has returned.
struct URLConnectionCallbacks {
    static void header(URLConnection& connection, std::string_view line) {
        auto& d = *connection.impl_;
        // Any header line counts as progress for the idle time-out.
        d.lastProgress = Clock::now();
        switch (d.head.read(line)) {
        // A status line starts a new answer, so the flags of the previous answer are reset.
        case ResponseHead::Line::Status:
            d.resetAnswer();
            return;
        case ResponseHead::Line::End:
            // A followed status whose Location resolves is held back from the delegate; without a
            // usable Location, it is handed on as an ordinary answer.
            if (d.hop.followsRedirects() && isFollowedStatus(d.head.status())) {
                d.redirectTarget = d.redirectTargetOfAnswer();
                if (!d.redirectTarget.empty()) return;
            }
            d.queueResponse();
            // Asks the multi to deliver the queued Response once libcurl's current call has
            // returned.
            d.multi.deliverAfterAction(d.easy);
            return;
        case ResponseHead::Line::Field:
        case ResponseHead::Line::Ignored:
            return;
        }
    }

    // False ends the transfer: the reply grew past the request's maximum body length.
    static bool data(URLConnection& connection, std::string_view bytes) {
        auto& d = *connection.impl_;
        d.lastProgress = Clock::now();
        // The body of a redirect being followed, and bytes after the end, are taken but dropped.
        if (!d.redirectTarget.empty() || d.state != URLConnection::Impl::State::Running) return true;
        const std::size_t limit = d.hop.maximumBodyLength();
        // Written as limit minus bodyLength so that the sum cannot overflow. For example, with a
        // limit of 1000, 900 bytes taken and 150 offered, 150 > 100 ends the transfer. A limit of
        // 0 means none.
        if (limit != 0 && bytes.size() > limit - d.bodyLength) {
            d.overLimit = true;
            return false;
        }
        d.bodyLength += bytes.size();
        if (!d.responseQueued) d.queueResponse();
        // Pieces that arrive between deliveries are joined into one Data event.
        if (!d.events.empty() && d.events.back().kind == URLConnection::Impl::Event::Data) {
            d.events.back().data.append(bytes);
        } else {
            d.events.push_back({URLConnection::Impl::Event::Data, {}, std::string(bytes), std::nullopt});
        }
        d.multi.deliverAfterAction(d.easy);
        return true;
    }

    static CURLcode sslContext(URLConnection& connection, void* sslContext) {
        auto& d = *connection.impl_;
        std::string error;
        // Each TLS context libcurl makes for this handle gets the shared trust store and peer
        // checks here.
        if (!TlsTrust::shared().configure(static_cast<ssl_ctx_st*>(sslContext), error)) {
            d.tlsSetupError = error;
            return CURLE_SSL_CACERT_BADFILE;
        }
        return CURLE_OK;
    }
};

namespace {

size_t headerCallback(char* buffer, size_t size, size_t count, void* userdata) {
    URLConnectionCallbacks::header(connectionOf(userdata), std::string_view(buffer, size * count));
    // Every byte is taken, so header lines never end the transfer.
    return size * count;
}

size_t writeCallback(char* buffer, size_t size, size_t count, void* userdata) {
    // Taking fewer bytes than offered makes libcurl end the transfer.
    return URLConnectionCallbacks::data(connectionOf(userdata), std::string_view(buffer, size * count)) ? size * count : 0;
}

CURLcode sslContextCallback(CURL*, void* sslContext, void* userdata) {
    return URLConnectionCallbacks::sslContext(connectionOf(userdata), sslContext);
}

}  // namespace

}  // namespace fnd
