#pragma once

#include "HttpUtilDelegate.h"
#include "ServiceReply.h"
#include "SignViewDelegate.h"
#include "TipsViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ProgressHUD;
class View;
}  // namespace ui

class Capi;
class HttpUtil;
class SignView;
class TipsView;

// The client of the points account ("时长豆") on the own service: device registration ("user.reg"),
// balance query ("point.query"), daily sign-in ("user.signin") and share rewards ("point.up").
// Every call returns at once; results land in the user defaults ("cuidpoints" without a bound
// phone, "lastPoints" with one, "lastlevelPoints", "lastlevelName", "exchangeGood",
// "nextexchangeGood", "needPoints", "signinDate", "isRegisterOK") and are announced with the
// notifications "refreashPoints", "failedRefreashPoints", "scheduleTimer" and "shareSuccess" (no
// object). Replies that name a phone bind it (LoginAccountUtil); a registration reply replaces a
// bound phone, the others only fill an empty one.
//
// Callers set the retry counts before they ask: registerNum() and getpointsNum() are the retries
// left after a failed exchange (transport failure, time-out or a status other than 200); the client
// never resets them (3 at start). One balance query runs at a time; a second is ignored. A request
// that cannot be sealed (no usable service key) ends its road at once: the balance query clears its
// busy flag and posts "failedRefreashPoints", the sign-in removes its overlay and shows
// "服务异常，请稍后再试". Main thread only; the shared instance lives for the process.
class WiFiPointsManager : private HttpUtilDelegate, private SignViewDelegate, private TipsViewDelegate {
public:
    // Point types of "point.up".
    static constexpr int kShareReward = 7;
    static constexpr int kOfferWallReward = 3;
    // Share channels ("st"); kNoChannel leaves "st" out.
    static constexpr int kNoChannel = -1;

    static WiFiPointsManager& sharedManager();

    WiFiPointsManager(const WiFiPointsManager&) = delete;
    WiFiPointsManager& operator=(const WiFiPointsManager&) = delete;

    // Registers the device identifier `cuid`.
    void registerCuid(const std::string& cuid);
    // The balance of `phone`, unless a query is in flight.
    void getPointsFromServer(const std::string& phone);
    // The daily sign-in with "正在签到..." over `view` (not owned; it must outlive the reply). Without
    // a phone on an unregistered device it only shows the alert "请先完善个人信息".
    void signInTheView(ui::View& view, const std::optional<std::string>& phone);
    // Reports `points` of `type` (kShareReward, kOfferWallReward) for share channel `channel`.
    void uploadPoints(std::int64_t points, int type, int channel);

    int registerNum() const { return registerNum_; }
    void setRegisterNum(int retries) { registerNum_ = retries; }
    int getpointsNum() const { return getpointsNum_; }
    void setGetpointsNum(int retries) { getpointsNum_ = retries; }
    bool isGettingPoints() const { return isGettingPoints_; }

    // The pop-ups the client shows until they close (the sign-in grid or tips boxes).
    const std::vector<std::shared_ptr<ui::View>>& popups() const { return popups_; }
    // The sign-in overlay while a sign-in runs; null otherwise.
    const std::shared_ptr<ui::ProgressHUD>& progressHud() const { return progressHud_; }

private:
    WiFiPointsManager();
    ~WiFiPointsManager() override;

    // Sends `operation` with `data` under `capi` (made with the device identifier on first use);
    // false, with nothing sent, when the request cannot be sealed.
    bool send(std::unique_ptr<Capi>& capi, const std::string& operation, const fnd::Value& data, const std::string& action,
              int timeout);
    Capi& capiFor(std::unique_ptr<Capi>& capi);

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void dismissSignView(SignView& signView) override;
    void dismissTipsView(TipsView& tipsView) override;

    void registerAnswered(const ServiceReply& reply);
    void pointsAnswered(const ServiceReply& reply);
    void signAnswered(const ServiceReply& reply);
    void uploadAnswered(const ServiceReply& reply, bool share);
    void retryRegister();
    void retryPoints();
    void removeProgressHud();
    void showTips(const std::string& text);
    void forgetPopup(const ui::View& popup);

    std::unique_ptr<Capi> register_capi_;
    std::unique_ptr<Capi> getpoints_capi_;
    std::unique_ptr<Capi> sign_capi_;
    std::unique_ptr<Capi> upload_capi_;
    std::shared_ptr<ui::ProgressHUD> progressHud_;
    std::vector<std::shared_ptr<ui::View>> popups_;
    int registerNum_ = 3;
    int getpointsNum_ = 3;
    bool isGettingPoints_ = false;
};
