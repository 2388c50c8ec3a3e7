#pragma once

#include "BRQObject.h"
#include "URLConnectionDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace fnd {
class URLConnection;
}

// One HTTP exchange through the platform's URL connection, run to its end while the calling
// thread's run loop spins; timeoutInterval seconds bound both the wait for progress and the
// exchange as a whole, so a peer that trickles its answer cannot hold it longer. The answer's
// text begins with its header lines ("Headers:\n" and one "\t<name>: <value>\n" per field).
// Redirects are not followed unless autoRedirect is set: a 3xx answer ends the exchange with its
// Location kept. Certificates are checked by the platform's TLS.
//
// statusCode is the HTTP status, or after a transport failure: 1009 the server could not be
// reached, 1022 the address is not usable, 8000 timed out, else it stays as it was (-1 when no
// answer came at all).
class BRQVisitPage : public BRQObject, private fnd::URLConnectionDelegate {
public:
    static constexpr int kDefaultTimeout = 60;

    explicit BRQVisitPage(std::string userAgent);
    ~BRQVisitPage() override;
    BRQVisitPage(const BRQVisitPage&) = delete;
    BRQVisitPage& operator=(const BRQVisitPage&) = delete;

    void getPage(const std::string& address, const std::string& method);
    // A method equal to "POST" (ignoring case) sends `body` as a form.
    void getPage(const std::string& address, const std::string& method, const std::optional<std::string>& body);

    const std::string& userAgent() const { return userAgent_; }
    int timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(int seconds) { timeoutInterval_ = seconds; }
    bool autoRedirect() const { return autoRedirect_; }
    void setAutoRedirect(bool follows) { autoRedirect_ = follows; }
    bool isDidReceived() const { return isDidReceived_; }
    const std::string& responseData() const { return responseData_; }
    int statusCode() const { return statusCode_; }
    const std::string& redirectLocation() const { return redirectLocation_; }

private:
    void connectionDidReceiveResponse(fnd::URLConnection& connection, const fnd::URLResponse& response) override;
    void connectionDidReceiveData(fnd::URLConnection& connection, std::string_view data) override;
    void connectionDidFinishLoading(fnd::URLConnection& connection) override;
    void connectionDidFailWithError(fnd::URLConnection& connection, const fnd::URLError& error) override;
    void endExchange();

    std::string userAgent_;
    int timeoutInterval_ = kDefaultTimeout;
    bool autoRedirect_ = false;
    std::shared_ptr<fnd::URLConnection> connection_;
    bool isDidReceived_ = false;
    std::string headerText_;
    std::string bodyBytes_;
    std::string responseData_;
    int statusCode_ = -1;
    std::string redirectLocation_;
};
