#pragma once

#include "AlertViewDelegate.h"
#include "HttpUtilDelegate.h"
#include "Value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class URLRequest;
}

// The update check (started from the More menu) and the two usage-statistics reports of the
// hotspot and roaming logins: the operator's statistics (uploadStatistics, a JSON POST over HTTPS)
// and the maker's client statistics (behavior, a GET with the report in the query), whose reply may
// announce a newer realm map for DownloaderManager. Hosts come from the deployment settings
// ("update.baseUrl", "update.downloadPageUrl", "statistics.operator.baseUrl",
// "statistics.client.baseUrl").
class Updater : private HttpUtilDelegate, private ui::AlertViewDelegate {
public:
    static constexpr int kUpdateTimeout = 20;
    static constexpr const char* kUpdatePath = "/Update/wifiupdater";
    static constexpr const char* kOperatorStatisticsPath = "/PostStatistics.ashx";
    static constexpr const char* kClientStatisticsPath = "/wlanapi/client";

    // The account the hotspot login is logged on with, if any (its getLoginAccountString).
    using LoginAccountSource = std::function<std::optional<std::string>()>;

    static Updater& sharedManager();

    // Starts the update check unless one runs. With `shouldReturn` the user also hears of a missing
    // internet connection, a refused status and a failed request.
    void checkUpdate(const std::string& apid, bool shouldReturn);
    bool isCheckingUpdate() const { return isCheckingUpdate_; }

    // Sends the operator's statistics built from `input` ("logintime" and "ts" required; "username",
    // "stattype", "dialuptype", "lastaccount", "lastduration", "laststattime", "lastFlux", "location",
    // "duration", "roam", "province" when present); the reply is not used.
    void uploadStatistics(const fnd::Value& input);

    // Sends the client statistics: keys and values alternating, the list ending at its first null
    // item. Texts are percent-encoded, numbers written in decimal, other values add nothing. With
    // `wait` the call returns when the exchange has ended and the reply is not read.
    void behavior(bool wait, const std::string& apid, const std::vector<fnd::Value>& keysAndValues);

    // The hotspot login names its account source here when it starts; the update check sends
    // "dialaccount" only while the source gives an account.
    void setLoginAccountSource(LoginAccountSource source) { loginAccount_ = std::move(source); }

    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

private:
    Updater();
    ~Updater() override;

    fnd::URLRequest updateRequest(const std::string& apid) const;
    void updateDidFinish(HttpUtil& util);
    void clientStatisticsDidFinish(HttpUtil& util);
    static void showAlert(const std::string& title, const std::string& message, const std::string& button);

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    bool retflag_ = false;
    bool isCheckingUpdate_ = false;
    LoginAccountSource loginAccount_;
};
