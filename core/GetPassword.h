#pragma once

#include "HttpUtilDelegate.h"

#include <memory>
#include <optional>
#include <string>

class GetPasswordDelegate;
class HttpUtil;

// Asks the operator's SMS-password service to send a one-time password to a mobile number and
// turns its answer code into the message for the user. The service answers an XML document whose
// root element holds "Code", a single-character code, or a page that redirects (followed, at most
// HttpUtil::kMaximumRedirectPages pages). An answer that carries no readable code counts as a busy
// service, not as a password sent.
class GetPassword : private HttpUtilDelegate {
public:
    static constexpr int kTimeout = 16;
    static constexpr double kRequestTimeout = 60;
    static constexpr const char* kNetworkErrorMessage = "网络异常，请您检查网络设置，或使用3G网络访问.";

    GetPassword();
    ~GetPassword() override;
    GetPassword(const GetPassword&) = delete;
    GetPassword& operator=(const GetPassword&) = delete;

    // The service's address for `mobileNumber`: "operator.passwordService.baseUrl" of the deployment
    // settings, "/wclient/PasswordReq?MobileNumber=" and the number, percent-encoded.
    static std::string requestURL(const std::string& mobileNumber);

    // Why `number` cannot ask for a password, as told to the user before any request: it is not a
    // mobile number, or not one of the operator's. Nothing when it can ask.
    static std::optional<std::string> refusalMessage(const std::string& number);

    // Starts a request for `url` reporting to `delegate`; a request still running on the object
    // ends without any callback.
    void initWithURL(const std::string& url, GetPasswordDelegate* delegate);
    // Clears the delegate and ends the running request.
    void cancelAllRequest();

    // The service's answer code; -1 until one is read.
    int code() const { return code_; }
    // The user's message for code().
    std::string message() const;

    GetPasswordDelegate* delegate() const { return delegate_; }
    void setDelegate(GetPasswordDelegate* delegate) { delegate_ = delegate; }

private:
    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void readCode(const std::string& body);

    int code_ = -1;
    int redirectsFollowed_ = 0;
    GetPasswordDelegate* delegate_ = nullptr;
    std::shared_ptr<HttpUtil> httputil_;
};
