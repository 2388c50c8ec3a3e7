#pragma once

#include "URLConnectionDelegate.h"
#include "Value.h"

#include <memory>
#include <string>

namespace fnd {
class URLConnection;
}

namespace kits {

// An error of the microblog web kit.
struct WBError {
    std::string domain;
    int code = 0;
    fnd::Value userInfo;
};

class WBRequest;

class WBRequestDelegate {
public:
    virtual ~WBRequestDelegate() = default;
    virtual void requestDidFinishLoadingWithResult(WBRequest& request, const fnd::Value& result) = 0;
    virtual void requestDidFailWithError(WBRequest& request, const WBError& error) = 0;
};

// One request of the microblog web kit to the microblog service: a GET with the parameters as its
// query or a POST with them as a form, answered by a JSON document. A status of 400 or more is a
// failure (domain "WeiBoSDKErrorDomain", the service's "error_code" as the code when it gives one);
// a body that is no JSON is a failure too. kTimeout seconds bound both the wait for progress and
// the exchange as a whole, so a service that trickles its answer fails it no later than one that
// stays silent. The delegate is not owned; a running request keeps itself alive, and disconnect()
// ends it without a callback, as the program's quit does (fnd::URLConnection::stopLoading).
class WBRequest : public std::enable_shared_from_this<WBRequest>, private fnd::URLConnectionDelegate {
public:
    static constexpr const char* kErrorDomain = "WeiBoSDKErrorDomain";
    static constexpr double kTimeout = 60;

    enum class Method { Get, Post };

    // `url` with the parameters (a dictionary of texts and numbers) as its URL-encoded query.
    static std::string serializeURL(const std::string& url, const fnd::Value& parameters);
    static std::shared_ptr<WBRequest> requestWithURL(std::string url, Method method, fnd::Value parameters,
                                                     WBRequestDelegate* delegate);
    ~WBRequest() override;

    WBRequestDelegate* delegate() const { return delegate_; }
    void setDelegate(WBRequestDelegate* delegate) { delegate_ = delegate; }
    const std::string& url() const { return url_; }

    void connect();
    void disconnect();

    struct Passkey {};
    WBRequest(Passkey, std::string url, Method method, fnd::Value parameters, WBRequestDelegate* delegate);

private:
    void connectionDidReceiveResponse(fnd::URLConnection& connection, const fnd::URLResponse& response) override;
    void connectionDidReceiveData(fnd::URLConnection& connection, std::string_view data) override;
    void connectionDidFinishLoading(fnd::URLConnection& connection) override;
    void connectionDidFailWithError(fnd::URLConnection& connection, const fnd::URLError& error) override;
    void end();

    std::string url_;
    Method method_;
    fnd::Value parameters_;
    WBRequestDelegate* delegate_ = nullptr;
    int status_ = 0;
    std::string body_;
    std::shared_ptr<fnd::URLConnection> connection_;
    std::shared_ptr<WBRequest> running_;
};

}  // namespace kits
