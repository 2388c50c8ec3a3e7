// The connection screen's home items: three built-in items, replaced by the service's list
// ("home.page"); tab switches, the free-zone page, the daily free card, the notices and the three
// offer walls; the new-notice badge and the overlay while the free card is asked for.

#include "ZentravoViewController.h"

#include "AlertView.h"
#include "Application.h"
#include "Capi.h"
#include "CardPictureLoader.h"
#include "CreditsRuleViewController.h"
#include "Device.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "InternetReachability.h"
#include "KeyframeAnimation.h"
#include "Log.h"
#include "NavigationController.h"
#include "NoticeViewController.h"
#include "NotificationCenter.h"
#include "OfferWalls.h"
#include "ProgressHUD.h"
#include "TapGestureRecognizer.h"
#include "Thread.h"
#include "TimeCardForFreeManager.h"
#include "URLRequest.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"
#include "Window.h"

#include <array>
#include <cstdio>

namespace {

constexpr const char* kHomeAction = "getHomeBtn";
constexpr int kHomeTimeout = 60;
constexpr double kIconSide = 35;
constexpr double kStripWidth = 314;
constexpr double kStripHeight = 80;
constexpr const char* kNoInternetText = "未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。";
constexpr const char* kNotLoggedInText =
    "您已进入Velantra覆盖区域，但还未连接登录到互联网，建议您先进行认证登录或者启动3G网络访问。";

struct BuiltInItem {
    const char* title;
    const char* summary;
};
constexpr std::array<BuiltInItem, 3> kBuiltInItems = {{{"免费赚豆", "换时长"}, {"时长购买", "快速购"}, {"免费帐号", "免费送"}}};

std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

}  // namespace

// The "home.page" request.

void ZentravoViewController::requestHomepageButton() {
    if (!home_capi_) {
        home_capi_ = std::make_unique<Capi>();
        home_capi_->setEi(deviceIdentifier());
    }
    fnd::Value parameters = fnd::Value::dictionary({{"cuid", deviceIdentifier()}});
    if (const auto phone = InstanceObject::bindPhoneString()) parameters.set("phone", *phone);
    const auto request = home_capi_->serviceRequest("home.page", parameters);
    if (!request) {
        fnd::Log::warning("connection screen: the home-item request could not be sealed");
        return;
    }
    const auto util = HttpUtil::create();
    util->setAction(kHomeAction);
    util->setTimeout(kHomeTimeout);
    startExchange(util, *request);
}

void ZentravoViewController::homePageAnswered(HttpUtil& util) {
    const auto reply = home_capi_->replyOf(util);
    if (!reply) return;
    countOfBtns_ = static_cast<int>(reply->get("counts").integerValue());
    for (const fnd::Value& home : reply->get("homes").arrayItems()) homes_.push_back(home);
    loadHomepageButtons();
}

void ZentravoViewController::httputilDidFinishLoading(HttpUtil& util) {
    if (util.action() == kHomeAction) homePageAnswered(util);
}

// The strip.

std::shared_ptr<ui::View> ZentravoViewController::makeHomeStrip(int tag) {
    auto strip = std::make_shared<ui::View>(ui::Rect(3, 105, kStripWidth, kStripHeight));
    strip->setBackgroundColor(ui::Color::whiteColor());
    strip->setTag(tag);
    bgView_->addSubview(strip);
    return strip;
}

void ZentravoViewController::addHomeItem(ui::View& strip, int index, double x, const std::string& title,
                                         const std::string& summary, const std::optional<ui::Color>& color,
                                         bool builtIn) {
    auto button = std::make_shared<ui::Button>(ui::Rect(x, 5, kIconSide, kIconSide));
    button->setAdjustsImageWhenHighlighted(false);
    button->setTag(kHomeButtonTag + index);
    button->setAccessibilityIdentifier("home" + std::to_string(index));
    button->addTarget(ui::ControlEvent::TouchUpInside, [this, builtIn](ui::Control& sender) {
        const int item = sender.tag() - kHomeButtonTag;
        if (item < 0) return;
        builtIn ? clickDefault(item) : click(item);
    });
    strip.addSubview(button);

    auto titleLabel = std::make_shared<ui::Label>(ui::Rect(x - 15, 40, 65, 20));
    titleLabel->setFont(ui::Font::systemFontOfSize(13));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setText(title);
    titleLabel->setTag(kHomeTitleTag + index);
    titleLabel->setUserInteractionEnabled(true);
    ui::Label* titleView = titleLabel.get();
    titleLabel->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this, builtIn, titleView](ui::GestureRecognizer&) {
        const int item = titleView->tag() - kHomeTitleTag;
        if (item < 0) return;
        builtIn ? clickDefault(item) : click(item);
    }));
    strip.addSubview(titleLabel);

    auto summaryLabel = std::make_shared<ui::Label>(ui::Rect(x - 10, 62, 55, 10));
    summaryLabel->setFont(ui::Font::systemFontOfSize(10));
    summaryLabel->setTextAlignment(ui::TextAlignment::Center);
    summaryLabel->setText(summary);
    if (color) {
        titleLabel->setTextColor(*color);
        summaryLabel->setTextColor(*color);
    }
    strip.addSubview(summaryLabel);
}

void ZentravoViewController::loadDefaultHomepageButtons() {
    const auto strip = makeHomeStrip(kDefaultHomeStripTag);
    for (int i = 0; i < static_cast<int>(kBuiltInItems.size()); ++i) {
        const double x = kIconSide * i + 34.8333 * (2 * i + 1);
        addHomeItem(*strip, i, x, kBuiltInItems[i].title, kBuiltInItems[i].summary, std::nullopt, true);
        char icon[32];
        std::snprintf(icon, sizeof icon, "default_btn_0%d.png", i + 1);
        static_cast<ui::Button*>(strip->viewWithTag(kHomeButtonTag + i))
            ->setBackgroundImage(ui::Image::named(icon), ui::ControlState::Normal);
        if (i >= 1) {
            auto separator = std::make_shared<ui::ImageView>(ui::Rect(104.666664 * i, 0, 1, kStripHeight));
            separator->setImage(ui::Image::named("sep_line_01_v.png"));
            strip->addSubview(separator);
        }
    }
}

void ZentravoViewController::loadHomepageButtons() {
    if (countOfBtns_ < 1 || homes_.empty()) return;
    if (ui::View* builtIn = bgView_->viewWithTag(kDefaultHomeStripTag)) builtIn->removeFromSuperview();
    const auto strip = makeHomeStrip(0);
    const int n = std::min(countOfBtns_, static_cast<int>(homes_.size()));
    for (int i = 0; i < n; ++i) {
        const fnd::Value& home = homes_.at(static_cast<std::size_t>(i));
        const double x = kIconSide * i + (kStripWidth - kIconSide * n) / (2.0 * n) * (2 * i + 1);
        const std::string colour = home["homeTitleColor"].stringValue();
        const ui::Color color =
            VelantraWifi::colorFromHexRGB(colour.empty() ? std::optional<std::string>() : colour.substr(1));
        addHomeItem(*strip, i, x, home["homeTitle"].stringValue(), home["homeSummary"].stringValue(), color, false);
        auto& button = static_cast<ui::Button&>(*strip->viewWithTag(kHomeButtonTag + i));
        button.setContentMode(ui::ContentMode::ScaleToFill);
        const std::string icon = home["homeIcon"].stringValue();
        if (const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(icon)) {
            button.setBackgroundImage(cached, ui::ControlState::Normal);
        } else if (!icon.empty()) {
            downloadHomeIcon(i, icon);
        }
        auto popIn = std::make_shared<ui::KeyframeAnimation>("transform.scale");
        popIn->values = {0.1, 1.0, 1.2};
        popIn->keyTimes = {0.0, 0.6, 1.0};
        popIn->calculationMode = "linear";
        popIn->setDuration(0.5);
        button.layer().addAnimation(popIn, "SHOW");
        if (i >= 1) {
            auto separator = std::make_shared<ui::ImageView>(ui::Rect(i * kStripWidth / n, 0, 1, kStripHeight));
            separator->setImage(ui::Image::named("sep_line_01_v.png"));
            strip->addSubview(separator);
        }
    }
}

void ZentravoViewController::downloadHomeIcon(int index, const std::string& address) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    CardPictureLoader::load(address, {kIconSide, kIconSide}, downloads_, [weak, index] {
        if (const auto screen = weak.lock()) static_cast<ZentravoViewController&>(*screen).setHomeBtnImage(index);
    });
}

void ZentravoViewController::setHomeBtnImage(int index) {
    if (index < 0 || index >= static_cast<int>(homes_.size())) return;
    const auto cached =
        ImageCacheQueue::sharedCache().tryToHitImageWithKey(homes_.at(static_cast<std::size_t>(index))["homeIcon"].stringValue());
    if (!cached) return;
    if (auto* button = dynamic_cast<ui::Button*>(bgView_->viewWithTag(kHomeButtonTag + index)))
        button->setBackgroundImage(cached, ui::ControlState::Normal);
}

// Taps.

void ZentravoViewController::clickDefault(int index) {
    switch (index) {
    case 0:
        if (delegate_) delegate_->GoToTabitem(2);
        break;
    case 1:
        if (delegate_) delegate_->GoToTabitem(3);
        break;
    case 2: requestDailyCard(); break;
    default: break;
    }
}

void ZentravoViewController::click(int index) {
    if (index < 0 || index >= static_cast<int>(homes_.size())) return;
    const fnd::Value home = homes_.at(static_cast<std::size_t>(index));
    const fnd::Value& appmall = home["appmall"];
    if (!appmall.isNull()) {
        const int code = static_cast<int>(appmall["appId"].integerValue());
        if (!InternetReachability::reachable()) {
            showAlert(kNoInternetText);
        } else if (wifi_->isApConnected() && !wifi_->connected()) {
            showAlert(kNotLoggedInText);
        } else {
            InstanceObject::setRefreashInt(0);
            openOfferWall(code);
        }
        return;
    }
    const std::string type = home["homeType"].stringValue();
    if (type == "homeMovie") {
        if (!InternetReachability::reachable()) {
            showAlert(kNoInternetText);
            return;
        }
        const std::string page = home["weburl"].stringValue();
        if (wifi_->isApConnected() && !wifi_->connected()) {
            TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
            TimeCardForFreeManager::sharedManager().getCardByMovieSong(page);
        }
        fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
        auto screen = std::make_shared<CreditsRuleViewController>();
        screen->setHidesBottomBarWhenPushed(true);
        screen->setIsLocal(false);
        screen->setSurfingtype("freezone");
        screen->setUrl(page);
        screen->setActivetitle(home["homeTitle"].stringValue());
        if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(screen, true);
    } else if (type == "homeBuy") {
        if (delegate_) delegate_->GoToTabitem(3);
    } else if (type == "homeSong") {
        requestDailyCard();
    } else if (type == "homeNotice") {
        if (auto* button = dynamic_cast<ui::Button*>(bgView_->viewWithTag(kHomeButtonTag + index)))
            button->setImage(nullptr, ui::ControlState::Normal);
        auto notices = std::make_shared<ui::NavigationController>(std::make_shared<NoticeViewController>());
        presentViewController(notices, true);
    } else if (type == "homeApp") {
        if (delegate_) delegate_->GoToTabitem(2);
    }
}

// Offer walls.

void ZentravoViewController::openOfferWall(int code) {
    if (OfferWalls::open(code, *this) == OfferWalls::Opening::Unsupported) showAlert("您当前系统不支持此功能");
}

// The daily free card and its overlay.

void ZentravoViewController::requestDailyCard() {
    if (fnd::UserDefaults::standardUserDefaults().hasKey("songDate")) {
        showToast("今天已赠送，明天再来吧！");
        return;
    }
    TimeCardForFreeManager::sharedManager().setDelegate(nullptr);
    TimeCardForFreeManager::sharedManager().getCardBySong();
}

void ZentravoViewController::beginSong() {
    if (!isVisiable() || progressHud_) return;
    ui::NavigationController* navigation = navigationController();
    if (navigation == nullptr) return;
    ui::View& host = *navigation->view();
    progressHud_ = std::make_shared<ui::ProgressHUD>(host);
    progressHud_->setDelegate(nullptr);
    progressHud_->setCancellable(false);
    progressHud_->setLabelText("正在申请...");
    host.addSubview(progressHud_);
    progressHud_->show(false);
}

void ZentravoViewController::endSong() {
    if (progressHud_ && progressHud_->superview()) {
        progressHud_->removeFromSuperview();
        progressHud_.reset();
    }
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

// The new-notice badge.

void ZentravoViewController::changeNoticeBtnImage() {
    for (std::size_t i = 0; i < homes_.size(); ++i) {
        if (homes_[i]["homeType"].stringValue() != "homeNotice") continue;
        if (auto* button = dynamic_cast<ui::Button*>(bgView_->viewWithTag(kHomeButtonTag + static_cast<int>(i)))) {
            button->setImage(ui::Image::named("NewNotify_ios7.png"), ui::ControlState::Normal);
            button->setImageEdgeInsets({0, 25, 25, 0});
        }
        break;
    }
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject("noticeImage", "YES");
    defaults.synchronize();
}
