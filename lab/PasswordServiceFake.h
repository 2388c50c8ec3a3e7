#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <map>
#include <mutex>
#include <string>

namespace lab {

class LabCA;

// The operator's dynamic-password (SMS) service over HTTPS: GET "/wclient/PasswordReq" with
// "MobileNumber" in the query, answered with an XML document whose root holds "Code" (0 unless
// setCode() says otherwise for that number). Scripted answers can be redirect pages instead.
// Settings under "/operator/passwordService" (host, port, baseUrl) and "/operator/hotline".
class PasswordServiceFake : public Fake {
public:
    static constexpr const char* kPath = "/wclient/PasswordReq";
    static constexpr const char* kHotline = "10000";

    explicit PasswordServiceFake(const LabCA& ca);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& https();
    void setCode(const std::string& mobileNumber, int code);

    // The service's reply document for `code`.
    static std::string codeDocument(int code);
    // A page that sends the client on to `url` with a meta refresh, or with a script location.
    static Answer metaRefreshPage(const std::string& url);
    static Answer scriptRedirectPage(const std::string& url);

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> codes_;
    HttpServer https_;
};

} // namespace lab
