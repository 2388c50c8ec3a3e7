#pragma once

#include "BRQObject.h"
#include "URLConnectionDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace fnd {
class URLConnection;
class URLResponse;
}

// One HTTP exchange that never follows a redirect by itself (unless autoRedirect is set), bounded
// as a whole by timeoutInterval seconds: when the time runs out the exchange ends with what has
// arrived. When no answer arrives at all it is made once more with BRQVisitPage (its own
// 60-second limit), whose outcome is taken over. Certificates are checked by the platform's TLS;
// cookies a gateway sets are sent back by the platform's shared cookie store.
class BRQVisitPageEx : public BRQObject, private fnd::URLConnectionDelegate {
public:
    // Results of oldPerformHttpRequest.
    static constexpr int kAnswerRead = 0;
    static constexpr int kNotSent = -2;     // a POST without body
    static constexpr int kNoResponse = -3;  // no answer head arrived

    BRQVisitPageEx(std::string userAgent, int timeoutInterval);
    ~BRQVisitPageEx() override;
    BRQVisitPageEx(const BRQVisitPageEx&) = delete;
    BRQVisitPageEx& operator=(const BRQVisitPageEx&) = delete;

    void getPage(const std::string& address, const std::string& method);
    void postPage(const std::string& address, const std::string& body);
    // Runs the exchange and, when it gets no answer, the fallback; the outcome is in the fields.
    void performHttpRequest(const std::string& address, const std::string& method,
                            const std::optional<std::string>& body);
    // The exchange itself: 0, -2, -3, or 1022 when the address is not usable even percent-escaped.
    int oldPerformHttpRequest(const std::string& address, const std::string& method,
                              const std::optional<std::string>& body);

    const std::string& userAgent() const { return userAgent_; }
    int timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(int seconds) { timeoutInterval_ = seconds; }
    bool autoRedirect() const { return autoRedirect_; }
    void setAutoRedirect(bool follows) { autoRedirect_ = follows; }
    const std::string& responseData() const { return responseData_; }
    int statusCode() const { return statusCode_; }
    const std::string& redirectLocation() const { return redirectLocation_; }

private:
    void connectionDidReceiveResponse(fnd::URLConnection& connection, const fnd::URLResponse& response) override;
    void connectionDidReceiveData(fnd::URLConnection& connection, std::string_view data) override;
    void connectionDidFinishLoading(fnd::URLConnection& connection) override;
    void connectionDidFailWithError(fnd::URLConnection& connection, const fnd::URLError& error) override;

    std::string userAgent_;
    int timeoutInterval_;
    bool autoRedirect_ = false;
    std::string responseData_;
    int statusCode_ = 0;
    std::string redirectLocation_;

    std::shared_ptr<fnd::URLConnection> connection_;
    std::unique_ptr<fnd::URLResponse> response_;
    std::string bodyBytes_;
    bool ended_ = false;
};
