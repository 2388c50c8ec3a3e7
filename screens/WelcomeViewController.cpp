/*
 * Shows a full-screen welcome image; tapping it sends two tracking hits and, when a welcome
 * address is set, opens that address in a pushed page. The screen hides the navigation bar each
 * time it appears and offers its own back button; systems before 7 also get a back bar item. Each
 * tracking kind keeps its own HttpUtil, created on first use and cancelled when the screen goes.
 */
#include "WelcomeViewController.h"

#include "BaseViewController.h"
#include "Capi.h"
#include "CreditsRuleViewController.h"
#include "Device.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Screen.h"
#include "TapGestureRecognizer.h"
#include "TrackingAddress.h"
#include "URLRequest.h"
#include "UserDefaults.h"

namespace {

constexpr double kBackButtonSize = 44;

}  // namespace

WelcomeViewController::WelcomeViewController() {
    if (ui::Device::currentDevice().systemVersionNumber() < 7.0)
        navigationItem().setLeftBarButtonItem(BaseViewController::backItem([this] { backAction(); }));
}

WelcomeViewController::~WelcomeViewController() {
    // Cancels tracking requests still running, so none outlives the screen.
    if (util_) util_->cancel();
    if (util2_) util2_->cancel();
}

void WelcomeViewController::loadView() {
    // What the interface file holds: the image over the whole screen and a back button on it.
    auto root = std::make_shared<ui::View>(ui::Screen::mainScreen().bounds());
    welcomeImage_ = std::make_shared<ui::ImageView>(root->bounds());
    welcomeImage_->setAccessibilityIdentifier("welcomeImage");
    backBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 20, kBackButtonSize, kBackButtonSize});
    backBtn_->setTitle("返回", ui::ControlState::Normal);
    backBtn_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { back(); });
    root->addSubview(welcomeImage_);
    root->addSubview(backBtn_);
    setView(root);
}

void WelcomeViewController::viewDidLoad() {
    // image_ must be set before the view loads; it is read only here.
    welcomeImage_->setImage(image_);
    welcomeImage_->setUserInteractionEnabled(true);
    welcomeImage_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { goToPage(); }));
}

void WelcomeViewController::viewWillAppear(bool animated) {
    (void)animated;
    // Runs on every appearance, including the return from the pushed page.
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void WelcomeViewController::back() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void WelcomeViewController::backAction() {
    back();
}

void WelcomeViewController::goToPage() {
    // Both hits are sent on every tap, even when no page opens.
    track_sm_clk();
    track_um_clk();
    if (!welcomeurl_ || welcomeurl_->empty()) return;
    // Posted before the navigation controller is checked, so it goes out even when nothing is
    // pushed.
    fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
    auto page = std::make_shared<CreditsRuleViewController>();
    page->setHidesBottomBarWhenPushed(true);
    page->setUrl(*welcomeurl_);
    ui::NavigationController* navigation = navigationController();
    if (navigation == nullptr) return;
    // This page hides the bar; the pushed page needs it for its back button and the back swipe.
    // Coming back here hides it again (viewWillAppear).
    navigation->setNavigationBarHidden(false);
    navigation->pushViewController(page, true);
}

void WelcomeViewController::track_sm_clk() {
    track(util_, "sm_clk");
}

void WelcomeViewController::track_um_clk() {
    track(util2_, "um_clk");
}

void WelcomeViewController::track(std::shared_ptr<HttpUtil>& util, const std::string& kind) {
    // Uses the last stored address of this kind under "tracks"; with none, nothing is sent.
    const auto address =
        TrackingAddress::lastOfType(fnd::UserDefaults::standardUserDefaults().objectForKey("tracks"), kind);
    if (!address) return;
    fnd::URLRequest request(
        TrackingAddress::fill(*address, IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string())));
    request.setValueForHTTPHeaderField(Capi::kContentType, "Content-Type");
    // One HttpUtil per kind is reused across taps; the action names the hit, e.g. "track_sm_clk".
    if (!util) util = HttpUtil::create();
    util->setAction("track_" + kind);
    util->DoHttpRequest(request, nullptr);
}
