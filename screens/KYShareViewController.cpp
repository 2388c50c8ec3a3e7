/*
 * Composes a share text and sends it to one of three services, chosen by the share type set before
 * the view loads. viewDidLoad builds the text view, binding row and share button, and subscribes
 * to the QQ glue's notifications; viewWillAppear refreshes the binding row. Binding goes through
 * doBindOrNot, and posting through shareBtnItemClicked or the post action sheet. Each post shows
 * one shared progress overlay, which the matching answer callback or failure path removes. The
 * microblog engine is created lazily and kept for the screen's life; QQ is reached through the
 * sdkCall singleton.
 */
#include "KYShareViewController.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Application.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "Device.h"
#include "Dispatch.h"
#include "Image.h"
#include "InternetReachability.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "Reachability.h"
#include "Settings.h"
#include "ShareRewards.h"
#include "ShareViewController.h"
#include "TextView.h"
#include "Unicode.h"
#include "WBAuthorize.h"
#include "Window.h"
#include "sdkCall.h"

#include <cwctype>

namespace {

// Bar tint on newer systems and title colour of the older-system share button.
const ui::Color kBarTint = ui::Color::rgb(124, 188, 68);
// Delay passed to asyncMainAfter before a QQ post starts, after the overlay is shown.
constexpr double kPostDelay = 0.1;

// A missing key gives an empty string rather than a failure.
std::string setting(const std::string& key) {
    return fnd::Settings::shared().stringOr(key, "");
}

// Alert with no delegate and a single button.
void showAlert(const std::string& title, const std::string& message, const std::string& button = "确定") {
    std::make_shared<ui::AlertView>(title, message, nullptr, button)->show();
}

// State texts and button images for the bound and unbound look of one share type.
struct TypeLook {
    const char* boundState;
    const char* unboundState;
    const char* boundImage;
    const char* unboundImage;
};

// Only type 1 uses different state texts; QQ Zone differs from the rest only in its images, and
// type 3 and any unknown type take the default row.
TypeLook lookOf(int type) {
    switch (type) {
    case KYShareViewController::Weibo: return {"已绑定", "未绑定", "bind_WEIBO.png", "unbind_WEIBO.png"};
    case KYShareViewController::QQZone: return {"已登录", "未登录", "bind_QQ.png", "unbind_QQ.png"};
    default: return {"已登录", "未登录", "bind_qqweibo.png", "unbind_qqweibo.png"};
    }
}

}  // namespace

// Built once on first use and passed to both QQ authorise calls.
const std::vector<std::string>& KYShareViewController::permissions() {
    static const std::vector<std::string> list = {
        "get_user_info", "get_simple_userinfo", "add_album", "add_idol", "add_one_blog", "add_pic_t", "add_share",
        "add_topic", "check_page_fans", "del_idol", "del_t", "get_fanslist", "get_idollist", "get_info",
        "get_other_info", "get_repost_list", "list_album", "upload_pic", "get_vip_info", "get_vip_rich_info",
        "get_intimate_friends_weibo", "match_nick_tips_weibo", "download_pic", "get_pic_list", "delete_pic",
        "get_pic_thumb", "upload_music", "download_music", "get_music_list", "delete_music", "upload_video",
        "download_video", "get_video_list", "delete_video", "upload_photo", "download_photo", "get_photo_list",
        "delete_photo", "get_photo_thumb", "check_record", "create_record", "delete_record", "get_record",
        "modify_record", "query_all_record"};
    return list;
}

// Walks code points, tallying UTF-16 units by class, then halves the ASCII and blank units,
// rounding up. Example: "ab 中" has 2 narrow units, 1 blank and 1 wide, giving 1 + (1 + 2 + 1) / 2
// = 3.
int KYShareViewController::wordCount(const std::string& text) {
    int blanks = 0;
    int narrow = 0;
    int wide = 0;
    for (const char32_t c : ui::Unicode::codePoints(text)) {
        // A code point above the BMP takes a surrogate pair, so an emoji counts as two wide units.
        const int units = c > 0xFFFF ? 2 : 1;
        // Non-ASCII blanks are tested with iswblank, whose answer can depend on the current C
        // locale.
        if (c == ' ' || c == '\t' || (c > 127 && c <= 0xFFFF && std::iswblank(static_cast<wint_t>(c)))) {
            blanks += units;
        } else if (c <= 127) {
            narrow += units;
        } else {
            wide += units;
        }
    }
    // Empty text or text of blanks only counts 0, which textViewDidChange treats as nothing to
    // update.
    if (narrow == 0 && wide == 0) return 0;
    return wide + (blanks + narrow + 1) / 2;
}

KYShareViewController::KYShareViewController() = default;

// Observers, pending QQ requests and both delegate links all point at this object, so each one is
// cut before it is destroyed.
KYShareViewController::~KYShareViewController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    sdkCall::getinstance().oauth().cancelRequests(this);
    if (textView_) textView_->setDelegate(nullptr);
    if (weiBoEngine_) weiBoEngine_->setDelegate(nullptr);
}

void KYShareViewController::viewDidLoad() {
    // System 7 and later get a plain bar item and a larger font; older systems get a custom button
    // inside the item, whose enabled state must then be mirrored by hand.
    const bool modern = ui::Device::currentDevice().systemVersionNumber() >= 7;
    if (modern) {
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->navigationBar().setBarTintColor(kBarTint);
            navigation->navigationBar().setTranslucent(false);
        }
        shareItem_ = std::make_shared<ui::BarButtonItem>("分享", ui::BarButtonItem::Style::Bordered,
                                                         [this](ui::BarButtonItem&) { shareBtnItemClicked(); });
    } else {
        shareButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
        shareButton_->setTitle("分享", ui::ControlState::Normal);
        shareButton_->setTitleColor(kBarTint, ui::ControlState::Normal);
        shareButton_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { shareBtnItemClicked(); });
        shareItem_ = std::make_shared<ui::BarButtonItem>(shareButton_);
    }
    navigationItem().setRightBarButtonItem(shareItem_);

    view()->setBackgroundColor(ui::Color::rgb(237, 240, 246));
    textView_ = std::make_shared<ui::TextView>(ui::Rect(10, 10, 300, 90));
    // A text set before loading wins over the default share text.
    textView_->setText(shareText_.value_or(ShareViewController::shareText()));
    textView_->setFont(ui::Font::systemFontOfSize(modern ? 18 : 14));
    textView_->setAutocapitalizationType(ui::TextInputTraits::AutocapitalizationType::None);
    textView_->setAutocorrectionType(ui::TextInputTraits::AutocorrectionType::No);
    textView_->setScrollEnabled(true);
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setAccessibilityIdentifier("text");
    textView_->setDelegate(this);
    view()->addSubview(textView_);
    textView_->becomeFirstResponder();

    // The binding row sits 20 under the 90-high text view, at 110.
    const double row = textView_->frame().size.height + 20;
    stateLabel_ = std::make_shared<ui::Label>(ui::Rect(15, row, 60, 25));
    stateLabel_->setBackgroundColor(ui::Color::clearColor());
    stateLabel_->setFont(ui::Font::systemFontOfSize(14));
    view()->addSubview(stateLabel_);
    bindBtn_ = std::make_shared<ui::Button>(ui::Rect(100, row, 25, 25));
    bindBtn_->setAccessibilityIdentifier("bind");
    bindBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doBindOrNot(); });
    view()->addSubview(bindBtn_);
    countLabel_ = std::make_shared<ui::Label>(ui::Rect(180, row, 120, 25));
    countLabel_->setBackgroundColor(ui::Color::clearColor());
    countLabel_->setTextAlignment(ui::TextAlignment::Right);
    countLabel_->setFont(ui::Font::systemFontOfSize(14));
    view()->addSubview(countLabel_);

    auto& center = fnd::NotificationCenter::defaultCenter();
    // Only notifications posted by the sdkCall singleton reach these handlers; the destructor
    // removes them all.
    const void* glue = &sdkCall::getinstance();
    center.addObserver(this, "loginSuccessed", glue, [this](const fnd::Notification&) { loginSuccessed(); });
    center.addObserver(this, "loginFailed", glue, [this](const fnd::Notification&) { loginFailed(); });
    center.addObserver(this, "addShareResponse", glue, [this](const fnd::Notification& n) { addShareReponse(n); });
    center.addObserver(this, "logoutSuccessed", glue, [this](const fnd::Notification&) { dologoutSuccessed(); });
}

// Re-reads the binding on each appearance, for example after returning from an authorise screen.
void KYShareViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    refreshView();
}

void KYShareViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// False before viewDidLoad, because no item exists yet.
bool KYShareViewController::isShareEnabled() const {
    return shareItem_ && shareItem_->isEnabled();
}

// Binding state.

void KYShareViewController::createEngineIfNeeded() {
    // Created once; refreshView, doBindOrNot and shareBtnItemClicked all call this before they
    // touch the engine.
    if (weiBoEngine_) return;
    // Key, secret and redirect come from the settings; any that are missing become empty strings.
    weiBoEngine_ = std::make_unique<kits::WBEngine>(setting("kits.weibo.appKey"), setting("kits.weibo.appSecret"));
    weiBoEngine_->setRootViewController(this);
    weiBoEngine_->setDelegate(this);
    weiBoEngine_->setRedirectURI(setting("kits.weibo.redirectUri"));
    weiBoEngine_->setIsUserExclusive(false);
    // Each authoriser the engine asks for is a WBAuthorize that copies the engine's key, secret,
    // root controller and redirect, with the engine as its delegate.
    weiBoEngine_->setAuthorizerFactory([](kits::WBEngine& engine) -> std::unique_ptr<kits::WBAuthorizer> {
        auto authorize = std::make_unique<WBAuthorize>(engine.appKey(), engine.appSecret());
        authorize->setRootViewController(engine.rootViewController());
        authorize->setDelegate(&engine);
        authorize->setRedirectURI(engine.redirectURI());
        return authorize;
    });
}

// Asked afresh on each call: a getUserInfo result that converts to true counts as signed in.
bool KYShareViewController::isQQSignedIn() {
    return sdkCall::getinstance().oauth().getUserInfo();
}

// Sets both the label and the button image from lookOf for the current type.
void KYShareViewController::setBound(bool bound) {
    const TypeLook look = lookOf(shareType_);
    stateLabel_->setText(bound ? look.boundState : look.unboundState);
    bindBtn_->setImage(ui::Image::named(bound ? look.boundImage : look.unboundImage), ui::ControlState::Normal);
}

// Types 2 and 3 share the QQ sign-in state; any other type leaves the row untouched.
void KYShareViewController::refreshView() {
    switch (shareType_) {
    case Weibo:
        createEngineIfNeeded();
        setBound(weiBoEngine_->isLoggedIn());
        break;
    case QQZone:
    case TencentMicroblog: setBound(isQQSignedIn()); break;
    default: break;
    }
}

void KYShareViewController::hideKeyboard() {
    if (textView_->isFirstResponder()) textView_->resignFirstResponder();
}

// One button toggles the binding: when signed in it signs out, otherwise it starts a sign-in. For
// the QQ types the keyboard closes in both cases; for type 1 it closes only before signing in.
void KYShareViewController::doBindOrNot() {
    if (shareType_ == Weibo) {
        createEngineIfNeeded();
        if (weiBoEngine_->isLoggedIn()) {
            weiBoEngine_->logOut();
        } else {
            hideKeyboard();
            weiBoEngine_->logIn();
        }
    } else if (shareType_ == QQZone || shareType_ == TencentMicroblog) {
        hideKeyboard();
        if (!isQQSignedIn()) {
            // Passes false here, where the share button passes true for the same permissions.
            sdkCall::getinstance().oauth().authorize(permissions(), false);
            return;
        }
        sdkCall::getinstance().Logout();
    }
}

// Counting.

bool KYShareViewController::textViewShouldBeginEditing(ui::TextView&) {
    return true;
}

// Example: a count of 100 shows 40 left and enables sharing; 150 shows 10 over, in red, and
// disables it. A count of 0 returns early, leaving the label and share state as they were.
void KYShareViewController::textViewDidChange(ui::TextView& textView) {
    const int count = wordCount(textView.text());
    if (count == 0) return;
    if (count <= kLimit) {
        countLabel_->setTextColor(ui::Color::blackColor());
        countLabel_->setText("还可以输入" + std::to_string(kLimit - count) + "字");
        shareItem_->setEnabled(true);
    } else {
        countLabel_->setTextColor(ui::Color::redColor());
        countLabel_->setText("已经超过" + std::to_string(count - kLimit) + "字");
        shareItem_->setEnabled(false);
    }
    // Only the older-system custom button exists apart from the item and needs the item's state
    // copied.
    if (shareButton_) shareButton_->setEnabled(shareItem_->isEnabled());
}

// Posting.

void KYShareViewController::shareBtnItemClicked() {
    // Offline taps stop here with an alert, whatever the type.
    if (!InternetReachability::reachable()) {
        hideKeyboard();
        showAlert("提示", "当前没有网络连接");
        return;
    }
    if (shareType_ == QQZone || shareType_ == TencentMicroblog) {
        hideKeyboard();
        // A QQ user who is not signed in gets the sign-in instead of a post and must tap share
        // again afterwards.
        if (!isQQSignedIn()) {
            sdkCall::getinstance().oauth().authorize(permissions(), true);
            return;
        }
        // Empty text posts nothing and shows no overlay; the type 1 path below has no such check.
        if (textView_->text().empty()) return;
        showOverlay("正在分享...");
        startQQPost(shareType_ == TencentMicroblog);
    } else if (shareType_ == Weibo) {
        createEngineIfNeeded();
        // Same pattern: when not logged in, the tap only starts the log-in.
        if (!weiBoEngine_->isLoggedIn()) {
            hideKeyboard();
            weiBoEngine_->logIn();
            return;
        }
        showOverlay("正在发送...");
        weiBoEngine_->sendWeiBoWithText(textView_->text());
    }
}

void KYShareViewController::startQQPost(bool tencentMicroblog) {
    // The delayed block holds only a weak reference, so a screen closed within the delay is
    // skipped rather than used.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Dispatch::asyncMainAfter(kPostDelay, [weak, tencentMicroblog] {
        const auto screen = weak.lock();
        if (!screen) return;
        // The weak pointer came from this object, so the cast back to the concrete class holds.
        auto& composer = static_cast<KYShareViewController&>(*screen);
        tencentMicroblog ? composer.sendTencentWeibo() : composer.sendQQzone();
    });
}

void KYShareViewController::showOverlay(const std::string& label) {
    // One overlay is created and reused until removeOverlay drops it; later calls only change its
    // label.
    if (!progresshud_) {
        const auto windows = ui::Application::sharedApplication().windows();
        // With two or more windows the overlay goes on the second one, index 1; otherwise it goes
        // on this screen's view.
        ui::View& host = windows.size() >= 2 ? static_cast<ui::View&>(*windows.at(1)) : *view();
        progresshud_ = std::make_shared<ui::ProgressHUD>(host);
        host.addSubview(progresshud_);
    }
    progresshud_->setLabelText(label);
    progresshud_->show(true);
}

void KYShareViewController::removeOverlay() {
    if (!progresshud_) return;
    progresshud_->removeFromSuperview();
    progresshud_.reset();
}

// Posts the share link, news title and default share text, not the text edited in the text view.
void KYShareViewController::sendQQzone() {
    sdkCall::getinstance().setScene(1);
    ShareViewController::handleSendResult(kits::QQApiInterface::SendReqToQZone(
        {ShareViewController::shareLink(), ShareViewController::kNewsTitle, ShareViewController::shareText()}));
    // The overlay goes right after the send call; the QQ Zone reward is given only in
    // addShareReponse.
    removeOverlay();
}

void KYShareViewController::sendTencentWeibo() {
    const kits::WeiBoPicPostRequest request{textView_->text(), ShareViewController::kNewsTitle};
    // A request the sign-in object refuses at once ends here; an accepted one ends in
    // cgiRequestDidFinish, which removes the overlay.
    if (!sdkCall::getinstance().oauth().sendAPIRequest(request, this)) {
        showAlert("提示", "可能授权已过期，请重新获取", "OK");
        removeOverlay();
    }
}

void KYShareViewController::cgiRequestDidFinish(const kits::TencentAPIResponse& response) {
    // A non-zero value in either code is a failure; detail code 8 gets its own message, and other
    // failures append the service's error text.
    if (response.retCode != 0 || response.detailRetCode != 0) {
        showAlert("提示", response.detailRetCode == 8 ? "分享失败,请检查您的腾讯微博帐号" : "分享失败," + response.errorMsg);
    } else {
        ShareRewards::report(ShareRewards::TencentMicroblog);
    }
    removeOverlay();
}

void KYShareViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) {
    if (actionSheet.tag() != kPostSheetTag) return;
    // Positions count from the first non-cancel button: choice 0 posts to QQ Zone and 1 to the
    // Tencent microblog, and anything else, such as cancel, is ignored. No sign-in check happens
    // on this path.
    const int choice = buttonIndex - actionSheet.firstOtherButtonIndex();
    if (choice != 0 && choice != 1) return;
    if (textView_->text().empty()) return;
    showOverlay("正在发送...");
    startQQPost(choice == 1);
}

// Only closes the keyboard.
void KYShareViewController::popShareView() {
    hideKeyboard();
}

// Answers.

void KYShareViewController::addShareReponse(const fnd::Notification& notification) {
    // The answer sits under kResponse in the notification's user info; both codes must be 0 for
    // the reward.
    const fnd::Value& response = notification.userInfo["kResponse"];
    if (response["retCode"].integerValue() != 0 || response["detailRetCode"].integerValue() != 0) {
        showAlert("提示", "分享失败");
    } else {
        ShareRewards::report(ShareRewards::QQZone);
    }
    removeOverlay();
}

// The keyboard comes back before the alert and the label update.
void KYShareViewController::engineDidLogIn(kits::WBEngine&) {
    textView_->becomeFirstResponder();
    showAlert("提示", "绑定成功！");
    oauthDidSuccess();
}

// Sets only the label text; the button image keeps its previous look until the next setBound.
void KYShareViewController::oauthDidSuccess() {
    stateLabel_->setText("已绑定");
    if (ui::NavigationController* navigation = navigationController()) {
        // A screen pushed above this one, such as an authorise page, is popped; when this screen
        // is on top nothing moves.
        if (navigation->topViewController() != this) navigation->popViewControllerAnimated(true);
    }
}

void KYShareViewController::engineDidFailToLogIn(kits::WBEngine&, const kits::WBError&) {
    textView_->becomeFirstResponder();
    showAlert("提示", "绑定失败！");
}

// Like engineAuthorizeExpired, this resets the row to unbound after its alert.
void KYShareViewController::engineDidLogOut(kits::WBEngine&) {
    showAlert("提示", "登出成功！");
    setBound(false);
}

void KYShareViewController::engineAuthorizeExpired(kits::WBEngine&) {
    showAlert("提示", "请重新登录！");
    setBound(false);
}

// createEngineIfNeeded makes the engine non-exclusive, so for that engine this stays silent.
void KYShareViewController::engineAlreadyLoggedIn(kits::WBEngine& engine) {
    if (engine.isUserExclusive()) std::make_shared<ui::AlertView>("", "请先登出！", nullptr, "确定")->show();
}

// The microblog reward is reported after the overlay is removed.
void KYShareViewController::engineDidSucceedToSendWeibo(kits::WBEngine&, const fnd::Value&) {
    removeOverlay();
    ShareRewards::report(ShareRewards::Weibo);
}

void KYShareViewController::engineDidFailToSendWeibo(kits::WBEngine&, const kits::WBError&) {
    removeOverlay();
    showAlert("提示", "分享失败！");
}

// The QQ glue notifications drive the row directly: success marks it bound, while failure and
// log-out mark it unbound.
void KYShareViewController::loginSuccessed() {
    showAlert("提示", "登录成功");
    setBound(true);
}

void KYShareViewController::loginFailed() {
    showAlert("提示", "qq认证失败或当前网络无法连接");
    setBound(false);
}

void KYShareViewController::dologoutSuccessed() {
    showAlert("提示", "登出成功！");
    setBound(false);
}
