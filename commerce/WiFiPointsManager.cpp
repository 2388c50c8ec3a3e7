/*
 * Sends the points service's four requests, each through its own Capi made on first use and
 * stamped with the device identifier, and routes every HttpUtil callback back by the action tag
 * set on the request. A finished reply is checked by the same Capi that sealed it and handed to
 * one answer method per action. That method writes the figures to the user defaults and posts
 * notifications; a failure goes to a bounded retry, a tips box or a share notice. The balance
 * query's busy flag and the sign-in overlay are set before sending and cleared when the exchange
 * ends. Pop-ups stay owned by popups_ until their delegate callback dismisses them.
 */
#include "WiFiPointsManager.h"

#include "SignView.h"
#include "TipsView.h"

#include "Capi.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"

#include "AlertView.h"
#include "Dispatch.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "UserDefaults.h"

#include <algorithm>

namespace {

// Action tags set on each HttpUtil; both callbacks compare util.action() against them to pick the
// Capi and answer method, so the tags must stay distinct.
constexpr const char* kRegisterAction = "registerCuid";
constexpr const char* kPointsAction = "getpoint";
constexpr const char* kSignAction = "sign";
constexpr const char* kShareAction = "UploadSharePoints";
constexpr const char* kWallAction = "UploadPointsWall";
// Timeout for registration and balance queries; sign-in and uploads pass 0, and send only touches
// the HttpUtil and request timeouts for a positive value, so those keep their defaults.
constexpr int kShortTimeout = 30;

// Values of the reply's "result" the answer methods act on; any other value takes the fallback: no
// storing for registration, "failedRefreashPoints" for the balance, only the description tip for
// sign-in, "shareSuccess" for a share upload.
constexpr int kRegistered = 0;
constexpr int kPointsFound = 80;
constexpr int kSignedIn = 170;
constexpr int kSignedInQuietly = 172;
constexpr int kRewarded = 100;
constexpr int kRewardTold = 101;
constexpr int kRewardRefused = 109;

constexpr const char* kNetworkTrouble = "网络异常，请您检查网络设置，或使用3G网络访问.";
constexpr const char* kServiceTrouble = "服务异常，请稍后再试";

void post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }

fnd::UserDefaults& defaults() { return fnd::UserDefaults::standardUserDefaults(); }

void alert(const std::string& message) { std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show(); }

// A member that is present and not null.
bool has(const fnd::Value& object, const char* key) { return object.contains(key) && !object[key].isNull(); }

}  // namespace

// A function-local static, built on the first call and kept until the process exits.
WiFiPointsManager& WiFiPointsManager::sharedManager() {
    static WiFiPointsManager instance;
    return instance;
}

WiFiPointsManager::WiFiPointsManager() = default;
WiFiPointsManager::~WiFiPointsManager() = default;

// Later calls reuse the Capi, so the identifier is read once per Capi; with no identifier the Capi
// gets an empty one.
Capi& WiFiPointsManager::capiFor(std::unique_ptr<Capi>& capi) {
    if (!capi) {
        capi = std::make_unique<Capi>();
        capi->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(""));
    }
    return *capi;
}

bool WiFiPointsManager::send(std::unique_ptr<Capi>& capi, const std::string& operation, const fnd::Value& data,
                             const std::string& action, int timeout) {
    // An unsealable request is logged and reported as false, with nothing sent, so the caller can
    // undo its busy flag or overlay.
    std::optional<fnd::URLRequest> request = capiFor(capi).serviceRequest(operation, data);
    if (!request) {
        fnd::Log::error("points: the \"" + operation + "\" request could not be sealed");
        return false;
    }
    const auto util = HttpUtil::create();
    util->setAction(action);
    if (timeout > 0) {
        util->setTimeout(timeout);
        request->setTimeoutInterval(timeout);
    }
    // The manager is the delegate: the reply returns through httputilDidFinishLoading or
    // httputilDidfailed, routed by the action set above.
    util->DoHttpRequest(*request, this);
    return true;
}

void WiFiPointsManager::registerCuid(const std::string& cuid) {
    send(register_capi_, "user.reg", fnd::Value::dictionary({{"cuid", cuid}}), kRegisterAction, kShortTimeout);
}

void WiFiPointsManager::getPointsFromServer(const std::string& phone) {
    // While a query is in flight later calls do nothing; the flag is cleared in both callbacks, or
    // just below when sending fails.
    if (isGettingPoints_) return;
    isGettingPoints_ = true;
    if (send(getpoints_capi_, "point.query", fnd::Value::dictionary({{"p", phone}}), kPointsAction, kShortTimeout)) return;
    isGettingPoints_ = false;
    post("failedRefreashPoints");
}

void WiFiPointsManager::signInTheView(ui::View& view, const std::optional<std::string>& phone) {
    // Only a phoneless call on a device whose register flag is nonzero stops here;
    // registerAnswered sets that flag to 0.
    if (!phone && InstanceObject::registerFlagInt() != 0) {
        alert("请先完善个人信息");
        return;
    }
    // The overlay is built once and reused while it exists; removeProgressHud resets it, so the
    // next sign-in builds a fresh one over its own view.
    if (!progressHud_) {
        progressHud_ = std::make_shared<ui::ProgressHUD>(view);
        progressHud_->setCancellable(false);
        progressHud_->setLabelText("正在签到...");
    }
    view.addSubview(progressHud_);
    view.bringSubviewToFront(*progressHud_);
    progressHud_->show(true);

    fnd::Value data = fnd::Value::dictionary();
    // Reading ei() through capiFor creates sign_capi_ before send needs it; an empty identifier
    // leaves "cuid" out.
    if (const std::string& cuid = capiFor(sign_capi_).ei(); !cuid.empty()) data.set("cuid", cuid);
    if (phone) data.set("p", *phone);
    if (send(sign_capi_, "user.signin", data, kSignAction, 0)) return;
    removeProgressHud();
    showTips(kServiceTrouble);
}

// Example: 20 points of kShareReward on channel 2 with bound phone P send p=P, cuid, pt "7",
// points "20", d "获取20时长豆", st "2" under the share tag; any other type goes under the wall tag.
void WiFiPointsManager::uploadPoints(std::int64_t points, int type, int channel) {
    fnd::Value data = fnd::Value::dictionary();
    if (const auto phone = InstanceObject::bindPhoneString()) data.set("p", *phone);
    if (const std::string& cuid = capiFor(upload_capi_).ei(); !cuid.empty()) data.set("cuid", cuid);
    data.set("pt", std::to_string(type));
    data.set("points", std::to_string(points));
    data.set("d", "获取" + std::to_string(points) + "时长豆");
    if (channel != kNoChannel) data.set("st", std::to_string(channel));
    // The send result is ignored: an upload that cannot be sealed is only logged.
    send(upload_capi_, "point.up", data, type == kShareReward ? kShareAction : kWallAction, 0);
}

// Each branch dereferences its action's Capi, which send created before the request went out; an
// unknown action is ignored.
void WiFiPointsManager::httputilDidFinishLoading(HttpUtil& util) {
    const std::string& action = util.action();
    if (action == kRegisterAction) {
        registerAnswered(register_capi_->checkReply(util));
    } else if (action == kPointsAction) {
        isGettingPoints_ = false;
        pointsAnswered(getpoints_capi_->checkReply(util));
    } else if (action == kSignAction) {
        removeProgressHud();
        signAnswered(sign_capi_->checkReply(util));
    } else if (action == kShareAction || action == kWallAction) {
        uploadAnswered(upload_capi_->checkReply(util), action == kShareAction);
    }
}

// Registration and balance failures spend a retry, a failed sign-in shows the network tip, and a
// failed share upload still posts "shareSuccess"; a failed wall upload passes silently.
void WiFiPointsManager::httputilDidfailed(HttpUtil& util) {
    const std::string& action = util.action();
    if (action == kRegisterAction) {
        retryRegister();
    } else if (action == kPointsAction) {
        isGettingPoints_ = false;
        retryPoints();
    } else if (action == kSignAction) {
        removeProgressHud();
        showTips(kNetworkTrouble);
    } else if (action == kShareAction) {
        post("shareSuccess");
    }
}

void WiFiPointsManager::registerAnswered(const ServiceReply& reply) {
    // Only a status failure spends a registration retry; any other failed check is dropped with no
    // retry.
    if (reply.check() == ServiceReply::Check::status) {
        retryRegister();
        return;
    }
    if (!reply) return;
    const fnd::Value& object = reply.object();
    if (object["result"].integerValue() != kRegistered) return;
    const std::string phone = object["userPhone"].stringValue();
    const bool hasPoints = has(object, "currentpoints");
    // With a phone the points go under "lastPoints" and the phone is saved as bound; without one
    // they go under "cuidpoints". Either way the device is marked registered.
    if (!phone.empty()) {
        LoginAccountUtil::saveBindPhone(phone);
        if (hasPoints) {
            defaults().setObject("lastPoints", object["currentpoints"]);
            post("refreashPoints");
        }
    } else if (hasPoints) {
        defaults().setObject("cuidpoints", object["currentpoints"]);
        post("refreashPoints");
    }
    defaults().setObject("isRegisterOK", "YES");
    InstanceObject::setRegisterFlagInt(0);
    defaults().synchronize();
}

void WiFiPointsManager::pointsAnswered(const ServiceReply& reply) {
    if (reply.check() == ServiceReply::Check::status) {
        retryPoints();
        return;
    }
    if (!reply) return;
    const fnd::Value& object = reply.object();
    if (object["result"].integerValue() != kPointsFound) {
        post("failedRefreashPoints");
        return;
    }
    if (has(object, "levelPoints")) defaults().setObject("lastlevelPoints", object["levelPoints"]);
    if (has(object, "levelName")) defaults().setObject("lastlevelName", object["levelName"]);
    // Missing "mytips" members read as empty or 0, so old exchange hints and need counts are
    // removed rather than kept.
    const fnd::Value& tips = object["mytips"];
    if (!tips["exchangeGood"].stringValue().empty())
        defaults().setObject("exchangeGood", tips["exchangeGood"]);
    else
        defaults().removeObjectForKey("exchangeGood");
    if (!tips["nextExchangeGood"].stringValue().empty())
        defaults().setObject("nextexchangeGood", tips["nextExchangeGood"]);
    else
        defaults().removeObjectForKey("nextexchangeGood");
    if (tips["needPoints"].integerValue() >= 1)
        defaults().setObject("needPoints", tips["needPoints"]);
    else
        defaults().removeObjectForKey("needPoints");
    // A balance below 1 leaves "lastPoints" as it was, yet "refreashPoints" is still posted.
    if (object["points"].integerValue() >= 1) defaults().setObject("lastPoints", object["points"]);
    defaults().synchronize();
    post("refreashPoints");
}

void WiFiPointsManager::signAnswered(const ServiceReply& reply) {
    // A status failure shows the service tip with no retry; the caller has already removed the
    // overlay.
    if (reply.check() == ServiceReply::Check::status) {
        showTips(kServiceTrouble);
        return;
    }
    if (!reply) return;
    const fnd::Value& object = reply.object();
    const std::int64_t result = object["result"].integerValue();
    // The grid appears only for kSignedIn with a description present; a description with any other
    // result becomes a tip. kSignedInQuietly shows nothing but still stores the figures below.
    if (has(object, "description")) {
        if (result == kSignedIn) {
            auto grid = std::make_shared<SignView>(object["signbeans"]);
            grid->setDelegate(this);
            popups_.push_back(grid);
            grid->show();
        } else {
            showTips(object["description"].stringValue());
        }
    }
    if (result != kSignedIn && result != kSignedInQuietly) return;

    const std::string phone = object["phone"].stringValue();
    if (!phone.empty()) {
        LoginAccountUtil::adoptBindPhone(phone);
        if (object["sumpoints"].integerValue() >= 1) defaults().setObject("lastPoints", object["sumpoints"]);
        if (object["levelPoints"].integerValue() >= 1) defaults().setObject("lastlevelPoints", object["levelPoints"]);
        if (has(object, "levelName")) defaults().setObject("lastlevelName", object["levelName"]);
    } else if (object["sumpoints"].integerValue() >= 1) {
        defaults().setObject("cuidpoints", object["sumpoints"]);
    }
    if (object["signinDate"].integerValue() > 0) defaults().setObject("signinDate", object["signinDate"]);
    defaults().synchronize();
    post("refreashPoints");
    // "scheduleTimer" follows only a sign-in whose result is one of the two success codes.
    post("scheduleTimer");
}

void WiFiPointsManager::uploadAnswered(const ServiceReply& reply, bool share) {
    if (!reply) {
        // Only a decrypted text without "result" is passed over in silence.
        if (share && reply.check() != ServiceReply::Check::missingText) post("shareSuccess");
        return;
    }
    const fnd::Value& object = reply.object();
    const std::int64_t result = object["result"].integerValue();
    // All three codes alert the description and, for a share, post no "shareSuccess"; only
    // kRewarded goes on to store points.
    if (result == kRewarded || result == kRewardTold || result == kRewardRefused) {
        alert(object["description"].stringValue());
        if (result != kRewarded) return;
        const std::string phone = object["phone"].stringValue();
        std::string key = "cuidpoints";
        if (!phone.empty()) {
            LoginAccountUtil::adoptBindPhone(phone);
            key = "lastPoints";
        }
        // Example: a reward reply with points 0 ends here after the alert and the phone binding,
        // leaving the stored balance unchanged.
        if (object["points"].integerValue() < 1) return;
        defaults().setObject(key, object["points"]);
        defaults().synchronize();
        post("refreashPoints");
        return;
    }
    if (share) post("shareSuccess");
}

void WiFiPointsManager::retryRegister() {
    // Each retry spends one from a counter that is never refilled; at 0 the failure ends silently.
    // The identifier is read anew for the resend.
    if (registerNum_ < 1) return;
    --registerNum_;
    registerCuid(IdentifierAddition::uniqueDeviceIdentifier().value_or(""));
}

void WiFiPointsManager::retryPoints() {
    // Example: with getpointsNum_ at 3, three failed exchanges in a row each resend and the fourth
    // posts "failedRefreashPoints". Without a bound phone the retry is spent, yet nothing is sent
    // or posted.
    if (getpointsNum_ < 1) {
        post("failedRefreashPoints");
        return;
    }
    --getpointsNum_;
    if (const auto phone = InstanceObject::bindPhoneString()) getPointsFromServer(*phone);
}

void WiFiPointsManager::removeProgressHud() {
    if (!progressHud_) return;
    if (progressHud_->superview()) progressHud_->removeFromSuperview();
    progressHud_.reset();
}

// popups_ owns the tips box so it outlives this call; dismissTipsView releases it.
void WiFiPointsManager::showTips(const std::string& text) {
    auto tips = std::make_shared<TipsView>(text);
    tips->setDelegate(this);
    popups_.push_back(tips);
    tips->show();
}

// Matches by address; a view that is not kept, or is dismissed twice, is ignored.
void WiFiPointsManager::forgetPopup(const ui::View& popup) {
    const auto kept = std::find_if(popups_.begin(), popups_.end(),
                                   [&](const std::shared_ptr<ui::View>& view) { return view.get() == &popup; });
    if (kept == popups_.end()) return;
    // Let go on the next pass of the main loop: the pop-up may still be inside its own control's action.
    fnd::Dispatch::asyncMain([released = std::move(*kept)] {});
    // Erasing after the move only drops the now empty pointer.
    popups_.erase(kept);
}

void WiFiPointsManager::dismissSignView(SignView& signView) {
    // Taken out of the view tree first; forgetPopup then releases the owning pointer on a later
    // pass of the main loop.
    signView.removeFromSuperview();
    forgetPopup(signView);
}

void WiFiPointsManager::dismissTipsView(TipsView& tipsView) {
    tipsView.removeFromSuperview();
    forgetPopup(tipsView);
}
