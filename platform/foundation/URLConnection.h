#pragma once

#include "CurlTransfer.h"
#include "URLError.h"
#include "URLRequest.h"
#include "URLResponse.h"

#include <memory>
#include <optional>
#include <string>

namespace fnd {

class URLConnectionDelegate;

// One asynchronous HTTP(S) exchange on the run loop of the thread that starts it. The delegate
// hears the final response, the body in pieces, then either the finish (any HTTP status) or a
// failure (transport error, TLS check, or a time-out on fnd::Clock: the request's timeoutInterval
// without progress, or its totalTimeoutInterval from the start). 3xx answers are followed unless
// the request says not to (POST becomes GET on 301/302/303); gzip and deflate bodies are decoded;
// cookies go to and come from the shared CookieStore; peers are checked by TlsTrust, and a
// server's TLS session is resumed by later connections (CurlShare). A body that grows past the
// request's maximumBodyLength() ends the exchange as a DataLengthExceedsMaximum failure. Only
// http and https addresses are loaded; anything else fails, on a later loop pass. The run loop
// keeps a running connection alive, so callers may drop their pointer.
class URLConnection : public std::enable_shared_from_this<URLConnection>, private CurlTransfer {
public:
    struct SynchronousResult {
        std::optional<URLResponse> response;
        std::string data;
        std::optional<URLError> error;
    };

    static constexpr int kMaximumRedirects = 16;

    // Starts the exchange. `delegate` (not owned, may be null) must outlive it or cancel it first.
    static std::shared_ptr<URLConnection> start(const URLRequest& request, URLConnectionDelegate* delegate);

    // Runs the exchange while spinning the calling thread's run loop (its timers and other
    // connections keep being served) and returns once it has finished or failed. `data` is what
    // arrived, empty after a reply over the maximum body length.
    static SynchronousResult sendSynchronousRequest(const URLRequest& request);

    // Ends the exchange; nothing more is reported, also when called from one of the delegate's
    // methods. Does nothing once the exchange has ended.
    void cancel();

    // For a program on its way out: fails every exchange running on the calling thread's run loop
    // at once (their delegates hear it before this returns), and every exchange started on that
    // thread from then on (on a later loop pass), with URLError::Cancelled and `reason`, so that
    // whatever waits there for an exchange (a blocking request, a nested spin of the loop) stops
    // waiting. There is no way back for the thread.
    static void stopLoading(const std::string& reason);

    const URLRequest& originalRequest() const;
    // The address being loaded: the request's, or the last redirect target.
    const std::string& currentURL() const;

    // The User-Agent sent when a request names none.
    static std::string defaultUserAgent();

    ~URLConnection() override;
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

private:
    struct Passkey {};

public:
    URLConnection(Passkey, const URLRequest& request, URLConnectionDelegate* delegate);

private:
    struct Impl;
    friend struct URLConnectionCallbacks;

    void begin();
    void startHop();
    void failLater(int code, std::string description);
    void scheduleTimeout(double fireDate);
    void timedOut();
    void releaseTransfer();
    void finishWith(std::optional<URLError> error);
    void curlTransferDone(int curlCode) override;
    void curlTransferFailed(URLError error) override;
    void curlDeliver() override;
    bool followRedirect();

    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
