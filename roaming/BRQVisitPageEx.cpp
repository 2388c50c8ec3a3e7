#include "BRQVisitPageEx.h"

#include "BRQLog.h"
#include "BRQPageText.h"
#include "BRQUrlText.h"
#include "BRQVisitPage.h"
#include "BriscaResultCode.h"
#include "Clock.h"
#include "RunLoop.h"
#include "URLConnection.h"

#include <algorithm>
#include <strings.h>

namespace {

// A limit of zero or less still gives the exchange one second.
constexpr int kShortestLimit = 1;

std::string headerLines(const fnd::URLResponse& response) {
    std::string lines;
    for (const auto& [name, value] : response.allHeaderFields().fields()) lines += name + ": " + value + "\n";
    return lines;
}

}  // namespace

BRQVisitPageEx::BRQVisitPageEx(std::string userAgent, int timeoutInterval)
    : userAgent_(std::move(userAgent)), timeoutInterval_(timeoutInterval) {}

BRQVisitPageEx::~BRQVisitPageEx() {
    if (connection_) connection_->cancel();
}

void BRQVisitPageEx::getPage(const std::string& address, const std::string& method) {
    performHttpRequest(address, method, std::nullopt);
}

void BRQVisitPageEx::postPage(const std::string& address, const std::string& body) {
    performHttpRequest(address, "POST", body);
}

void BRQVisitPageEx::performHttpRequest(const std::string& address, const std::string& method,
                                        const std::optional<std::string>& body) {
    BRQ_LOG_DEBUG("HTTP Request: %s: %s", method.c_str(), address.c_str());
    if (oldPerformHttpRequest(address, method, body) != kNoResponse) return;
    BRQ_LOG_DEBUG("Try to get response data again with BRQVisitPage");
    BRQVisitPage fallback(userAgent_);
    fallback.getPage(address, method, body);
    responseData_ = fallback.responseData();
    redirectLocation_ = fallback.redirectLocation();
    statusCode_ = fallback.statusCode();
}

int BRQVisitPageEx::oldPerformHttpRequest(const std::string& address, const std::string& method,
                                          const std::optional<std::string>& body) {
    BRQ_LOG_DEBUG("the request url is %s", address.c_str());
    std::string url = address;
    if (!BRQUrlText::parses(url)) {
        url = BRQUrlText::percentEscaped(address);
        if (!BRQUrlText::parses(url)) return BriscaResultCode::InvalidUrl;
    }

    const int limit = std::max(timeoutInterval_, kShortestLimit);
    fnd::URLRequest request(url, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, limit);
    request.setHTTPMethod(method);
    request.setValueForHTTPHeaderField(userAgent_, "User-Agent");
    request.setFollowsRedirects(autoRedirect_);
    if (strcasecmp(method.c_str(), "POST") == 0) {
        BRQ_LOG_DEBUG("method is POST, build request");
        request.setHTTPMethod("POST");
        if (!body) {
            BRQ_LOG_DEBUG("Request is nil when building post message");
            return kNotSent;
        }
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(*body);
    } else {
        BRQ_LOG_DEBUG("method is GET, build request");
    }

    response_.reset();
    bodyBytes_.clear();
    ended_ = false;
    connection_ = fnd::URLConnection::start(request, this);
    fnd::RunLoop& loop = fnd::RunLoop::current();
    const double deadline = fnd::Clock::now() + limit;
    while (!ended_) {
        const double left = deadline - fnd::Clock::now();
        if (left <= 0) {
            // Out of time: the exchange ends with what has arrived so far.
            connection_->cancel();
            connection_.reset();
            break;
        }
        loop.runOnce(left);
    }

    if (!response_) {
        BRQ_LOG_DEBUG("Response is null");
        return kNoResponse;
    }
    statusCode_ = response_->statusCode();
    if (statusCode_ >= 300 && statusCode_ <= 399) {
        redirectLocation_ = response_->valueForHTTPHeaderField("Location").value_or(std::string());
        BRQ_LOG_DEBUG("redirection location:%s", redirectLocation_.c_str());
    }
    responseData_ = BRQPageText::decode(bodyBytes_);
    BRQ_LOG_DEBUG("Response status code:%d\n", statusCode_);
    BRQ_LOG_DEBUG("Response headers:\n%s", headerLines(*response_).c_str());
    BRQ_LOG_DEBUG("Response body:\n%s", responseData_.c_str());
    return kAnswerRead;
}

void BRQVisitPageEx::connectionDidReceiveResponse(fnd::URLConnection&, const fnd::URLResponse& response) {
    response_ = std::make_unique<fnd::URLResponse>(response);
}

void BRQVisitPageEx::connectionDidReceiveData(fnd::URLConnection&, std::string_view data) {
    bodyBytes_.append(data);
}

void BRQVisitPageEx::connectionDidFinishLoading(fnd::URLConnection&) {
    ended_ = true;
    connection_.reset();
}

void BRQVisitPageEx::connectionDidFailWithError(fnd::URLConnection&, const fnd::URLError& error) {
    BRQ_LOG_DEBUG("numBytesRead = %d (%s)", static_cast<int>(bodyBytes_.size()), error.description().c_str());
    if (error.code() == fnd::URLError::DataLengthExceedsMaximum) {
        // A reply past its maximum length is no answer; what arrived of it goes.
        response_.reset();
        std::string().swap(bodyBytes_);
    }
    ended_ = true;
    connection_.reset();
}
