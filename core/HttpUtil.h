#pragma once

#include "URLConnectionDelegate.h"
#include "URLError.h"
#include "URLRequest.h"
#include "URLResponse.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class Timer;
}

class HttpUtilDelegate;

// One HTTP exchange at a time over fnd::URLConnection, on the run loop of the thread that starts
// it, tagged with the caller's `action` and ended by a time-out timer of its own (`timeout`
// seconds; 0 or less means 45). Server certificates are checked by the platform's TLS. A reply
// longer than the request's maximum body length fails, and what had arrived of it is let go.
//
// A running exchange keeps its object alive, so a caller may drop its pointer right after
// starting one; the object goes once the exchange has ended. An owner that keeps an HttpUtil and
// goes away first must cancel() it (or clear its delegate) in its destructor: the delegate is not
// owned.
//
// Starting an exchange ends the one still running without any callback for it, and so does the
// platform's cancel of an exchange (a failure with fnd::URLError::Cancelled, which
// fnd::URLConnection::stopLoading gives when the program quits): error() holds it, a blocking call
// returns what had arrived, and the delegate hears nothing. Completion and
// closing run under a re-entrant lock, so a delegate may start a new exchange on the same object
// from inside httputilDidFinishLoading.
class HttpUtil : public std::enable_shared_from_this<HttpUtil>, private fnd::URLConnectionDelegate {
public:
    static constexpr int kDefaultTimeout = 45;
    // HTML redirect pages followed by one DoHttpRequestGetAndWait; the page reached after that many
    // is returned as if it named no further address.
    static constexpr int kMaximumRedirectPages = 10;
    // Redirect addresses longer than this are not taken.
    static constexpr std::size_t kMaximumRedirectLength = 1023;

    static std::shared_ptr<HttpUtil> create();
    ~HttpUtil() override;

    HttpUtilDelegate* delegate() const { return delegate_; }
    void setDelegate(HttpUtilDelegate* delegate) { delegate_ = delegate; }
    const std::string& action() const { return action_; }
    void setAction(std::string action) { action_ = std::move(action); }
    int timeout() const { return timeout_; }
    void setTimeout(int seconds) { timeout_ = seconds; }

    // The last response the object received (kept across exchanges until a new one arrives).
    const std::optional<fnd::URLResponse>& response() const { return response_; }
    // Its status code; 0 while the object has received no response.
    int statusCode() const;
    // The body of the current (or last) exchange.
    const std::string& data() const { return data_; }
    // The error of the last exchange that failed at transport level; a time-out sets none.
    const std::optional<fnd::URLError>& error() const { return error_; }

    // Starts `request` as it stands (method, fields, body, its own time-out interval) with
    // `delegate` (may be null), after ending a running exchange of the object without a callback.
    void DoHttpRequest(const fnd::URLRequest& request, HttpUtilDelegate* delegate);
    // Runs `request` without a delegate, spinning the calling thread's run loop until it has ended,
    // and returns the body buffer: the whole body after a completion, what arrived after a failure
    // or time-out (nothing after a reply over the maximum body length). The buffer stays valid until the next exchange on the object. The object is left
    // without a delegate.
    const std::string& DoHttpRequestAndWait(const fnd::URLRequest& request);
    // A blocking exchange that, with `recursive`, follows the pages' HTML redirects (meta refresh,
    // then script location) with 15-second GETs (User-Agent "CDMA+WLAN") until a page names none, a
    // step fails, or kMaximumRedirectPages pages have been followed. The delegate present at the
    // call hears the trace texts. Returns the last page's body; statusCode() and error() describe
    // the last exchange of the chain.
    const std::string& DoHttpRequestGetAndWait(const fnd::URLRequest& request, bool recursive);
    // The address a page redirects to (PortalRedirect::metaRefreshFirstUrl, else
    // PortalRedirect::scriptLocation: one pass over the page), or nothing; addresses that are not
    // UTF-8 or longer than kMaximumRedirectLength are not taken.
    static std::optional<std::string> getNextURLRequestWithData(std::string_view data);

    // Ends the running exchange without any callback and marks it finished.
    void cancel();

private:
    struct Passkey {};

public:
    explicit HttpUtil(Passkey);

private:
    void closeConnection();
    void cancelURLConnection();
    void WaitForFinish();
    void startTimer();

    void connectionDidReceiveResponse(fnd::URLConnection& connection, const fnd::URLResponse& response) override;
    void connectionDidReceiveData(fnd::URLConnection& connection, std::string_view data) override;
    void connectionDidFinishLoading(fnd::URLConnection& connection) override;
    void connectionDidFailWithError(fnd::URLConnection& connection, const fnd::URLError& error) override;

    HttpUtilDelegate* delegate_ = nullptr;
    std::string action_;
    int timeout_ = 0;

    std::optional<fnd::URLResponse> response_;
    std::string data_;
    std::optional<fnd::URLError> error_;
    bool finished_ = true;
    bool failed_ = false;
    // Counts the exchanges started, so that a time-out does not end one its delegate started.
    unsigned long exchange_ = 0;

    std::shared_ptr<fnd::URLConnection> conn_;
    std::shared_ptr<fnd::Timer> timeoutTimer_;
    // Holds the object while its exchange runs.
    std::shared_ptr<HttpUtil> running_;
    std::recursive_mutex lock_;
};
