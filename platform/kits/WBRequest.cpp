/*
 * Sends one request to the microblog service and turns its JSON answer into a delegate call.
 * connect builds the request, holds a shared reference to the object itself and starts the
 * connection with itself as delegate. The response status and the data pieces are collected until
 * the connection finishes or fails. Then the reference is dropped and at most one delegate call is
 * made, none for a cancelled exchange.
 */
#include "WBRequest.h"

#include "Json.h"
#include "PercentEncoding.h"
#include "URLConnection.h"
#include "URLRequest.h"
#include "URLResponse.h"

namespace kits {

namespace {

std::string formOf(const fnd::Value& parameters) {
    std::string form;
    // Each value is written through stringValue, so numbers go out as text; an empty dictionary
    // gives an empty form.
    for (const auto& [key, value] : parameters.dictionaryItems()) {
        if (!form.empty()) form += '&';
        form += fnd::PercentEncoding::encode(key) + "=" + fnd::PercentEncoding::encode(value.stringValue());
    }
    return form;
}

}  // namespace

std::string WBRequest::serializeURL(const std::string& url, const fnd::Value& parameters) {
    const std::string query = formOf(parameters);
    if (query.empty()) return url;
    // An empty query leaves the url unchanged; a url that already has a query, such as "u?a=1",
    // gets "&b=2" added, giving "u?a=1&b=2".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

std::shared_ptr<WBRequest> WBRequest::requestWithURL(std::string url, Method method, fnd::Value parameters,
                                                     WBRequestDelegate* delegate) {
    // The request must be owned by a shared pointer because connect calls shared_from_this.
    return std::make_shared<WBRequest>(Passkey{}, std::move(url), method, std::move(parameters), delegate);
}

WBRequest::WBRequest(Passkey, std::string url, Method method, fnd::Value parameters, WBRequestDelegate* delegate)
    : url_(std::move(url)), method_(method), parameters_(std::move(parameters)), delegate_(delegate) {}

WBRequest::~WBRequest() {
    if (connection_) connection_->cancel();
}

void WBRequest::connect() {
    // Cancels any exchange still running, so a second connect restarts the request instead of
    // running two exchanges.
    disconnect();
    fnd::URLRequest request(method_ == Method::Get ? serializeURL(url_, parameters_) : url_);
    request.setTimeoutInterval(kTimeout);
    request.setTotalTimeoutInterval(kTimeout);
    if (method_ == Method::Post) {
        request.setHTTPMethod("POST");
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        request.setHTTPBody(formOf(parameters_));
    }
    status_ = 0;
    body_.clear();
    // The request keeps itself alive while the connection runs, even if its creator drops its own
    // pointer.
    running_ = shared_from_this();
    connection_ = fnd::URLConnection::start(request, this);
}

void WBRequest::disconnect() {
    if (connection_) connection_->cancel();
    connection_.reset();
    running_.reset();
}

void WBRequest::end() {
    // Unlike disconnect, this cancels nothing, since the connection has already ended.
    connection_.reset();
    running_.reset();
}

void WBRequest::connectionDidReceiveResponse(fnd::URLConnection&, const fnd::URLResponse& response) {
    status_ = response.statusCode();
}

void WBRequest::connectionDidReceiveData(fnd::URLConnection&, std::string_view data) {
    body_.append(data);
}

void WBRequest::connectionDidFinishLoading(fnd::URLConnection&) {
    // end drops what may be the last reference, and this copy keeps the object alive until the
    // delegate has been told.
    const auto keep = running_;
    end();
    const auto result = fnd::Json::parse(body_);
    // A 200 with a non-JSON body fails with code 200, while a 400 whose JSON holds "error_code"
    // 21327 fails with 21327 and carries the document as user info. A status of 0 means no
    // response was received.
    if (status_ >= 400 || !result) {
        WBError error{kErrorDomain, status_, fnd::Value::dictionary()};
        if (result && (*result)["error_code"].isNumber()) {
            error.code = static_cast<int>((*result)["error_code"].integerValue());
            error.userInfo = *result;
        }
        if (delegate_) delegate_->requestDidFailWithError(*this, error);
        return;
    }
    if (delegate_) delegate_->requestDidFinishLoadingWithResult(*this, *result);
}

void WBRequest::connectionDidFailWithError(fnd::URLConnection&, const fnd::URLError& error) {
    const auto keep = running_;
    end();
    // An exchange the platform cancelled (the program's quit stops loading) ends as disconnect()
    // ends one: nothing is told of it.
    if (error.code() == fnd::URLError::Cancelled) return;
    if (delegate_)
        delegate_->requestDidFailWithError(*this, WBError{error.domain(), error.code(),
                                                          fnd::Value::dictionary({{"description", error.description()}})});
}

}  // namespace kits
