// The connection screen's banner carousel: banners from the own service ("ad.get") or from the last
// good list kept in the user defaults, their images, taps and tracking addresses.

#include "ZentravoViewController.h"

#include "Application.h"
#include "Capi.h"
#include "CreditsRuleViewController.h"
#include "CycleScrollView.h"
#include "Device.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "InternetReachability.h"
#include "LocationManager.h"
#include "Log.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Screen.h"
#include "Thread.h"
#include "TrackingAddress.h"
#include "URLRequest.h"
#include "UserDefaults.h"

#include <cstdio>

namespace {

constexpr const char* kBannerAction = "getHomeAd";
constexpr int kBannerTimeout = 60;
constexpr const char* kCacheKey = "cacheHomeBanners";
constexpr double kBannerWidth = 314;
constexpr double kBannerHeight = 100;
constexpr double kPageDuration = 7.0;

std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

}  // namespace

void ZentravoViewController::requestBannerAdivew() {
    if (!homebanner_capi_) {
        homebanner_capi_ = std::make_unique<Capi>();
        homebanner_capi_->setEi(deviceIdentifier());
    }
    const ui::Rect screen = ui::Screen::mainScreen().bounds();
    const loc::Coordinate& position = LocationManager::shareManager().currentLocation().coordinate();
    char gps[64];
    std::snprintf(gps, sizeof gps, "%f,%f", position.longitude, position.latitude);
    fnd::Value parameters = fnd::Value::dictionary({{"scrn_w", screen.width()},
                                                    {"scrn_h", screen.height()},
                                                    {"gps", std::string(gps)},
                                                    {"funcs", ui::Device::currentDevice().model() == "iPhone" ? "scvwgt" : "cvwgt"},
                                                    {"pId", "1"},
                                                    {"userId", deviceIdentifier()}});
    if (const auto phone = InstanceObject::bindPhoneString()) parameters.set("userPhone", *phone);
    const auto request = homebanner_capi_->serviceRequest("ad.get", parameters);
    if (!request) {
        fnd::Log::warning("connection screen: the banner request could not be sealed");
        loadCacheBannerView();
        return;
    }
    const auto util = HttpUtil::create();
    util->setAction(kBannerAction);
    util->setTimeout(kBannerTimeout);
    startExchange(util, *request);
}

void ZentravoViewController::bannersAnswered(HttpUtil& util) {
    const auto reply = homebanner_capi_->replyOf(util);
    if (!reply) {
        loadCacheBannerView();
        return;
    }
    bannersArray_.clear();
    for (const fnd::Value& ad : reply->get("ads").arrayItems()) {
        if (ad["type"].stringValue() == "banner") bannersArray_.push_back(ad);
    }
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject(kCacheKey, fnd::Value(bannersArray_));
    defaults.synchronize();
    loadBannerView();
}

void ZentravoViewController::loadCacheBannerView() {
    const fnd::Value cached = fnd::UserDefaults::standardUserDefaults().objectForKey(kCacheKey);
    if (!cached.isArray() || cached.empty()) return;
    bannersArray_ = cached.arrayItems();
    buildCarousel();
}

void ZentravoViewController::loadBannerView() {
    buildCarousel();
}

void ZentravoViewController::buildCarousel() {
    if (bannersArray_.empty() || adScrollView_) return;
    const int n = static_cast<int>(bannersArray_.size());
    if (ui::View* placeholder = bgView_->viewWithTag(kBannerPlaceholderTag)) placeholder->removeFromSuperview();
    adScrollView_ = std::make_shared<CycleScrollView>(ui::Rect(3, 2, kBannerWidth, kBannerHeight), kPageDuration, n);
    adScrollView_->setBackgroundColor(ui::Color::rgb(128, 0, 128, 0.1));
    bgView_->addSubview(adScrollView_);
    track_sm_imp();
    track_um_imp();
    bannerViews_.clear();
    for (int i = 0; i < n; ++i) {
        auto page = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kBannerWidth, kBannerHeight));
        const std::string address = bannersArray_.at(static_cast<std::size_t>(i))["img"].stringValue();
        if (const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(address)) {
            page->setImage(cached);
        } else {
            page->setImage(ui::Image::named("circle_mask.png"));
            downloadBanner(i);
        }
        bannerViews_.push_back(page);
    }
    adScrollView_->setFetchContentViewAtIndex([this](int index) -> ui::ViewPtr {
        return bannerViews_.at(static_cast<std::size_t>(index));
    });
    adScrollView_->setTotalPagesCount([n] { return n; });
    adScrollView_->setTapActionBlock([this](int index) { tapBanner(index); });
}

void ZentravoViewController::downloadBanner(int index) {
    downloadImage(bannersArray_.at(static_cast<std::size_t>(index))["img"].stringValue(), {kBannerWidth, kBannerHeight},
                  [index](ZentravoViewController& screen) { screen.setBannerImage(index); });
}

void ZentravoViewController::setBannerImage(int index) {
    if (!adScrollView_ || index < 0 || index >= static_cast<int>(bannersArray_.size())) return;
    const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(
        bannersArray_.at(static_cast<std::size_t>(index))["img"].stringValue());
    if (!cached) return;
    if (const auto page = std::dynamic_pointer_cast<ui::ImageView>(adScrollView_->fetchContentViewAtIndex()(index)))
        page->setImage(cached);
}

void ZentravoViewController::reloadBannerViewIfNotLoaded() {
    onMainNow([this] {
        if (!needLoadBanners_ || !adScrollView_) return;
        for (int i = 0; i < static_cast<int>(bannersArray_.size()); ++i) {
            const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(
                bannersArray_.at(static_cast<std::size_t>(i))["img"].stringValue());
            if (cached)
                bannerViews_.at(static_cast<std::size_t>(i))->setImage(cached);
            else
                downloadBanner(i);
        }
        needLoadBanners_ = false;
    });
}

void ZentravoViewController::tapBanner(int index) {
    if (!InternetReachability::reachable() || index < 0 || index >= static_cast<int>(bannersArray_.size())) return;
    const fnd::Value& click = bannersArray_.at(static_cast<std::size_t>(index))["clk"];
    const std::string type = click["type"].stringValue();
    const auto target = click["target"].asString();
    if (type == "browser" && target) {
        fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
        auto page = std::make_shared<CreditsRuleViewController>();
        page->setHidesBottomBarWhenPushed(true);
        page->setIsLocal(false);
        page->setUrl(*target);
        page->setActivetitle(click["content"].stringValue());
        if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(page, true);
    } else if (type == "app" && target) {
        ui::Application::sharedApplication().openURL(*target);
    }
    track_sm_clk(index);
    track_um_clk(index);
}

// Tracking.

std::string ZentravoViewController::fillTrackingPlaceholders(std::string url) {
    return TrackingAddress::fill(std::move(url), deviceIdentifier());
}

void ZentravoViewController::track(int index, const std::string& kind) {
    const auto address = TrackingAddress::lastOfType(bannersArray_.at(static_cast<std::size_t>(index))["tracks"], kind);
    if (!address) return;
    fnd::URLRequest request(fillTrackingPlaceholders(*address));
    request.setValueForHTTPHeaderField(Capi::kContentType, "Content-Type");
    const auto util = HttpUtil::create();
    util->setAction("banner_track_" + kind);
    util->DoHttpRequest(request, nullptr);
}

void ZentravoViewController::track_sm_imp() {
    for (int i = 0; i < static_cast<int>(bannersArray_.size()); ++i) track(i, "sm_imp");
}

void ZentravoViewController::track_um_imp() {
    for (int i = 0; i < static_cast<int>(bannersArray_.size()); ++i) track(i, "um_imp");
}

void ZentravoViewController::track_sm_clk(int index) {
    track(index, "sm_clk");
}

void ZentravoViewController::track_um_clk(int index) {
    track(index, "um_clk");
}
