#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lab {

class LabCA;

// The microblog service over HTTPS, as far as the microblog web kit uses it:
// - GET "/oauth2/authorize" (client_id, response_type "code", redirect_uri, display): the person's
//   consent page. It answers with a redirect to the redirect address carrying "code" (one new code
//   per visit), or, after refuseNextAuthorization(), "error=access_denied&error_code=21330". An
//   unknown client id or a redirect address other than the registered one is answered 400.
// - POST "/oauth2/access_token" (form: client_id, client_secret, grant_type "authorization_code",
//   redirect_uri, code): {"access_token", "uid", "expires_in"} for a code it issued (each code works
//   once); anything else is answered 400 {"error", "error_code"}.
// - POST "/2/statuses/update.json" (form: access_token, status): {"id", "text"} for a token it
//   issued and a status of 1 to 140 characters; 401 or 400 with "error_code" otherwise.
// Settings under "/kits/weibo": apiBaseUrl, appKey, appSecret and redirectUri (an address on a port
// where nothing listens, so that fetching it fails).
class MicroblogServiceFake : public Fake {
public:
    static constexpr const char* kAppKey = "3105948271";
    static constexpr const char* kAppSecret = "5d0c7e2a9b4f61838e2d7c0a5b9f4e16";
    static constexpr const char* kRedirectUri = "http://127.0.0.1:9/qvclient/SkarventBB/wifi/";
    static constexpr const char* kUid = "2187364509";
    static constexpr long long kLifetime = 157679999;

    explicit MicroblogServiceFake(const LabCA& ca);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& https();
    void refuseNextAuthorization();
    // The codes exchanged for tokens, and the statuses posted, oldest first.
    std::vector<std::string> exchangedCodes() const;
    std::vector<std::string> statuses() const;

private:
    Answer authorize(const RecordedRequest& request);
    Answer accessToken(const RecordedRequest& request);
    Answer updateStatus(const RecordedRequest& request);

    mutable std::mutex mutex_;
    bool refuseNext_ = false;
    int issued_ = 0;
    std::map<std::string, bool> codes_;  // code → still unused
    std::vector<std::string> tokens_;
    std::vector<std::string> exchanged_;
    std::vector<std::string> statuses_;
    HttpServer https_;
};

} // namespace lab
