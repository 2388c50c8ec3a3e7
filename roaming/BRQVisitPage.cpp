#include "BRQVisitPage.h"

#include "BRQLog.h"
#include "BRQPageText.h"
#include "BriscaResultCode.h"
#include "RunLoop.h"
#include "URLConnection.h"

#include <strings.h>

namespace {

bool isPost(const std::string& method) {
    return strcasecmp(method.c_str(), "POST") == 0;
}

}  // namespace

BRQVisitPage::BRQVisitPage(std::string userAgent) : userAgent_(std::move(userAgent)) {}

BRQVisitPage::~BRQVisitPage() {
    if (connection_) connection_->cancel();
}

void BRQVisitPage::getPage(const std::string& address, const std::string& method) {
    getPage(address, method, std::nullopt);
}

void BRQVisitPage::getPage(const std::string& address, const std::string& method,
                           const std::optional<std::string>& body) {
    BRQ_LOG_DEBUG("HTTP Request: %s: %s", method.c_str(), address.c_str());
    fnd::URLRequest request(address, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, timeoutInterval_);
    request.setTotalTimeoutInterval(request.timeoutInterval());
    request.setHTTPMethod(method);
    request.setValueForHTTPHeaderField(userAgent_, "User-Agent");
    request.setFollowsRedirects(autoRedirect_);
    if (isPost(method)) {
        request.setHTTPMethod("POST");
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(body.value_or(std::string()));
    }
    isDidReceived_ = false;
    connection_ = fnd::URLConnection::start(request, this);
    fnd::RunLoop& loop = fnd::RunLoop::current();
    while (!isDidReceived_) {
        BRQ_LOG_DEBUG("waiting here");
        loop.runOnce();
    }
    BRQ_LOG_DEBUG("return from visitpage");
}

void BRQVisitPage::connectionDidReceiveResponse(fnd::URLConnection&, const fnd::URLResponse& response) {
    statusCode_ = response.statusCode();
    headerText_ = "Headers:\n";
    for (const auto& [name, value] : response.allHeaderFields().fields()) headerText_ += "\t" + name + ": " + value + "\n";
    if (statusCode_ >= 300 && statusCode_ <= 399) {
        redirectLocation_ = response.valueForHTTPHeaderField("Location").value_or(std::string());
        BRQ_LOG_DEBUG("redirection location:%s", redirectLocation_.c_str());
    }
}

void BRQVisitPage::connectionDidReceiveData(fnd::URLConnection&, std::string_view data) {
    bodyBytes_.append(data);
}

void BRQVisitPage::connectionDidFinishLoading(fnd::URLConnection&) {
    endExchange();
}

void BRQVisitPage::connectionDidFailWithError(fnd::URLConnection&, const fnd::URLError& error) {
    BRQ_LOG_DEBUG("http connection error from didFailWithError:%s", error.description().c_str());
    switch (error.code()) {
    case fnd::URLError::CannotFindHost:
    case fnd::URLError::CannotConnectToHost:
    case fnd::URLError::NetworkConnectionLost:
    case fnd::URLError::DNSLookupFailed:
        statusCode_ = BriscaResultCode::ServerUnreachable;
        break;
    case fnd::URLError::BadURL:
    case fnd::URLError::UnsupportedURL:
        statusCode_ = BriscaResultCode::InvalidUrl;
        break;
    case fnd::URLError::TimedOut:
        statusCode_ = BriscaResultCode::RequestTimedOut;
        break;
    case fnd::URLError::DataLengthExceedsMaximum:
        // A reply past its maximum length is no usable answer; what arrived of it goes.
        std::string().swap(bodyBytes_);
        statusCode_ = BriscaResultCode::InvalidWISPrReply;
        break;
    default:
        break;
    }
    endExchange();
}

void BRQVisitPage::endExchange() {
    responseData_ = headerText_ + BRQPageText::decode(bodyBytes_);
    isDidReceived_ = true;
    connection_.reset();
}
