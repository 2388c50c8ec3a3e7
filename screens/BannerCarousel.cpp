/*
 * Shows a screen's banner ads in a carousel. It asks the service for the banner list, keeps the
 * banners of the reply in a user default and builds the carousel from them; a failed or unsealable
 * request builds from that cached list instead. `buildCarousel` swaps the placeholder for a
 * `CycleScrollView` whose pages are image views. Each page takes its image from the image cache,
 * or gets a placeholder image while a download runs in `downloads_`. The carousel's blocks and the
 * download callbacks reach this object only through `weak_from_this`, so it must be owned by a
 * shared pointer before any reply arrives. Taps and impressions send tracking requests that expect
 * no reply.
 */
#include "BannerCarousel.h"

#include "Application.h"
#include "Capi.h"
#include "CardPictureLoader.h"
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
#include "TrackingAddress.h"
#include "URLRequest.h"
#include "UserDefaults.h"

#include <algorithm>
#include <cstdio>

namespace {

// Falls back to an empty string when no identifier is available, both for the request's "userId"
// and for the tracking placeholders.
std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

}  // namespace

BannerCarousel::BannerCarousel(Style style, ui::ViewController& screen, ui::View& container, int placeholderTag)
    : style_(std::move(style)), screen_(&screen), container_(&container), placeholderTag_(placeholderTag) {}

// The delegate is cleared before cancelling, so a cancelled exchange does not call back into the
// carousel being destroyed.
BannerCarousel::~BannerCarousel() {
    for (const auto& exchange : exchanges_) {
        if (const auto util = exchange.lock()) {
            util->setDelegate(nullptr);
            util->cancel();
        }
    }
}

// An exchange counts as running as long as its `HttpUtil` still exists; only the weak pointers
// here observe it.
bool BannerCarousel::isRequesting() const {
    return std::any_of(exchanges_.begin(), exchanges_.end(),
                       [](const std::weak_ptr<HttpUtil>& exchange) { return !exchange.expired(); });
}

void BannerCarousel::requestBannerAdivew() {
    // The `Capi` is created once and kept, because `httputilDidFinishLoading` decodes the reply
    // with the same instance.
    if (!capi_) {
        capi_ = std::make_unique<Capi>();
        capi_->setEi(deviceIdentifier());
    }
    const ui::Rect screen = ui::Screen::mainScreen().bounds();
    const loc::Coordinate& position = LocationManager::shareManager().currentLocation().coordinate();
    char gps[64];
    // Longitude comes first, with six decimals, e.g. "116.400000,39.900000".
    std::snprintf(gps, sizeof gps, "%f,%f", position.longitude, position.latitude);
    fnd::Value parameters = fnd::Value::dictionary({{"scrn_w", screen.width()},
                                                    {"scrn_h", screen.height()},
                                                    {"gps", std::string(gps)},
                                                    {"funcs", ui::Device::currentDevice().model() == "iPhone" ? "scvwgt" : "cvwgt"},
                                                    {"pId", "1"},
                                                    {"userId", deviceIdentifier()}});
    // "userPhone" is sent only when a phone is bound.
    if (const auto phone = InstanceObject::bindPhoneString()) parameters.set("userPhone", *phone);
    const auto request = capi_->serviceRequest("ad.get", parameters);
    // Without a sealed request no exchange is started, and the cached list is shown at once.
    if (!request) {
        fnd::Log::warning("banners: the banner request could not be sealed");
        loadCacheBannerView();
        return;
    }
    const auto util = HttpUtil::create();
    util->setAction(style_.action);
    util->setTimeout(kRequestTimeout);
    // Finished exchanges are pruned before each new one is added, so the vector stays small across
    // repeated requests.
    std::erase_if(exchanges_, [](const std::weak_ptr<HttpUtil>& exchange) { return exchange.expired(); });
    exchanges_.push_back(util);
    util->DoHttpRequest(*request, this);
}

void BannerCarousel::httputilDidFinishLoading(HttpUtil& util) {
    const auto reply = capi_->replyOf(util);
    // An undecodable reply is handled like a failure.
    if (!reply) {
        loadCacheBannerView();
        return;
    }
    // The list is replaced by the reply's entries of type "banner" only. A reply with three ads,
    // two of them banners, yields two pages. An empty result is cached as well, and
    // `loadCacheBannerView` then ignores it.
    bannersArray_.clear();
    for (const fnd::Value& ad : reply->get("ads").arrayItems()) {
        if (ad["type"].stringValue() == "banner") bannersArray_.push_back(ad);
    }
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject(style_.cacheKey, fnd::Value(bannersArray_));
    std::string error;
    // A failed save is only logged; the carousel is still built from the list in memory.
    if (!defaults.synchronize(&error)) fnd::Log::warning("banners: the banner list was not saved: " + error);
    loadBannerView();
}

void BannerCarousel::httputilDidfailed(HttpUtil& util) {
    (void)util;
    loadCacheBannerView();
}

void BannerCarousel::loadCacheBannerView() {
    const fnd::Value cached = fnd::UserDefaults::standardUserDefaults().objectForKey(style_.cacheKey);
    // A cache that is missing, not an array, or empty leaves the current list and view as they
    // are.
    if (!cached.isArray() || cached.empty()) return;
    bannersArray_ = cached.arrayItems();
    buildCarousel();
}

void BannerCarousel::loadBannerView() {
    buildCarousel();
}

void BannerCarousel::buildCarousel() {
    // Returns when a carousel already exists, so a later reply neither rebuilds it nor repeats the
    // impressions.
    if (bannersArray_.empty() || adScrollView_) return;
    const int n = static_cast<int>(bannersArray_.size());
    if (ui::View* placeholder = container_->viewWithTag(placeholderTag_)) placeholder->removeFromSuperview();
    // The carousel sits 3 points in and 2 points down within the container, at the fixed banner
    // size.
    adScrollView_ = std::make_shared<CycleScrollView>(ui::Rect(3, 2, kBannerWidth, kBannerHeight), style_.pageDuration, n);
    if (style_.background) adScrollView_->setBackgroundColor(*style_.background);
    container_->addSubview(adScrollView_);
    // Impressions are tracked once per build, for every banner, before the pages are made.
    track_sm_imp();
    track_um_imp();
    bannerViews_.clear();
    for (int i = 0; i < n; ++i) {
        auto page = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kBannerWidth, kBannerHeight));
        // Downloaded pictures have no name; the identifier says what the page is.
        page->setAccessibilityIdentifier("banner");
        const std::string address = bannersArray_.at(static_cast<std::size_t>(i))["img"].stringValue();
        if (const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(address)) {
            page->setImage(cached);
        } else {
            // The placeholder image stays until the download's callback reaches `setBannerImage`.
            page->setImage(ui::Image::named("circle_mask.png"));
            downloadBanner(i);
        }
        bannerViews_.push_back(page);
    }
    // The carousel view may outlive this object in its container: its blocks hold the pages
    // themselves and this object only weakly.
    adScrollView_->setFetchContentViewAtIndex([pages = bannerViews_](int index) -> ui::ViewPtr {
        return pages.at(static_cast<std::size_t>(index));
    });
    adScrollView_->setTotalPagesCount([n] { return n; });
    adScrollView_->setTapActionBlock([weak = weak_from_this()](int index) {
        if (const auto carousel = weak.lock()) carousel->tapBanner(index);
    });
}

void BannerCarousel::downloadBanner(int index) {
    std::weak_ptr<BannerCarousel> weak = weak_from_this();
    // The picture is loaded into the image cache under its address. The callback reaches the
    // carousel only while it still exists, and the download runs as a task of `downloads_`.
    CardPictureLoader::load(bannersArray_.at(static_cast<std::size_t>(index))["img"].stringValue(),
                            {kBannerWidth, kBannerHeight}, downloads_, [weak, index] {
                                if (const auto carousel = weak.lock()) carousel->setBannerImage(index);
                            });
}

void BannerCarousel::setBannerImage(int index) {
    // Late callbacks for a missing carousel or an index outside the list are ignored.
    if (!adScrollView_ || index < 0 || index >= static_cast<int>(bannersArray_.size())) return;
    const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(
        bannersArray_.at(static_cast<std::size_t>(index))["img"].stringValue());
    if (!cached) return;
    // The page is obtained through the carousel's own content block; the dynamic cast skips any
    // view that is not an image view.
    if (const auto page = std::dynamic_pointer_cast<ui::ImageView>(adScrollView_->fetchContentViewAtIndex()(index)))
        page->setImage(cached);
}

bool BannerCarousel::reloadImages() {
    if (!adScrollView_) return false;
    for (int i = 0; i < static_cast<int>(bannersArray_.size()); ++i) {
        const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(
            bannersArray_.at(static_cast<std::size_t>(i))["img"].stringValue());
        if (cached)
            bannerViews_.at(static_cast<std::size_t>(i))->setImage(cached);
        else
            downloadBanner(i);
    }
    return true;
}

void BannerCarousel::tapBanner(int index) {
    // Offline taps, and taps outside the list, do nothing and send no click tracking.
    if (!InternetReachability::reachable() || index < 0 || index >= static_cast<int>(bannersArray_.size())) return;
    const fnd::Value& click = bannersArray_.at(static_cast<std::size_t>(index))["clk"];
    const std::string type = click["type"].stringValue();
    const auto target = click["target"].asString();
    // A "browser" click opens the address in an in-app page pushed on the screen's navigation
    // controller, after the root navigation bar is told to hide. An "app" click hands the address
    // to the system. Any other type is only tracked.
    if (type == "browser" && target) {
        fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
        auto page = std::make_shared<CreditsRuleViewController>();
        page->setHidesBottomBarWhenPushed(true);
        page->setIsLocal(false);
        page->setUrl(*target);
        page->setActivetitle(click["content"].stringValue());
        if (ui::NavigationController* navigation = screen_->navigationController()) navigation->pushViewController(page, true);
    } else if (type == "app" && target) {
        ui::Application::sharedApplication().openURL(*target);
    }
    track_sm_clk(index);
    track_um_clk(index);
}

// Tracking.

std::string BannerCarousel::fillTrackingPlaceholders(std::string url) {
    // Fills the placeholders with the device identifier, which is empty when none is available.
    return TrackingAddress::fill(std::move(url), deviceIdentifier());
}

void BannerCarousel::track(int index, const std::string& kind) {
    // Uses the last address of the given kind among the banner's "tracks"; when there is none,
    // nothing is sent.
    const auto address = TrackingAddress::lastOfType(bannersArray_.at(static_cast<std::size_t>(index))["tracks"], kind);
    if (!address) return;
    fnd::URLRequest request(fillTrackingPlaceholders(*address));
    request.setValueForHTTPHeaderField(Capi::kContentType, "Content-Type");
    const auto util = HttpUtil::create();
    util->setAction("banner_track_" + kind);
    // Passing no delegate means the reply is never examined.
    util->DoHttpRequest(request, nullptr);
}

void BannerCarousel::track_sm_imp() {
    // Sends one request per banner, so three banners send three "sm_imp" requests.
    for (int i = 0; i < static_cast<int>(bannersArray_.size()); ++i) track(i, "sm_imp");
}

void BannerCarousel::track_um_imp() {
    for (int i = 0; i < static_cast<int>(bannersArray_.size()); ++i) track(i, "um_imp");
}

void BannerCarousel::track_sm_clk(int index) {
    track(index, "sm_clk");
}

void BannerCarousel::track_um_clk(int index) {
    track(index, "um_clk");
}
