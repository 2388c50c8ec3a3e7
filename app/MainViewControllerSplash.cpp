// The root tab controller's splash phase: the launch image, the advertisement an earlier start
// downloaded (shown four seconds, with its two impression trackings), and the request that
// prepares the advertisement of the next start ("welcome.image").

#include "MainViewController.h"

#include "Application.h"
#include "Capi.h"
#include "DelayedPerform.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "ImageCacheQueue.h"
#include "Log.h"
#include "PercentEncoding.h"
#include "Screen.h"
#include "TrackingAddress.h"
#include "URLRequest.h"
#include "UserDefaults.h"

namespace {

constexpr const char* kWelcomeAction = "welcome";
constexpr const char* kDistributor = "71";

std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

}  // namespace

void MainViewController::showSplash() {
    const bool tall = ui::Screen::mainScreen().isFourInch();
    bgImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 320, tall ? 568.0 : 480.0});
    bgImageView_->setImage(ui::Image::named(tall ? "Default-568h.png" : "Default.png"));
    bgImageView_->setAccessibilityIdentifier("launchImage");
    view()->addSubview(bgImageView_);
    const auto stored = fnd::UserDefaults::standardUserDefaults().dataForKey("welcomeAd");
    if (auto image = stored ? ui::Image::withData(ui::Image::Bytes(stored->begin(), stored->end())) : nullptr) {
        setWelcomeImage(std::move(image));
    } else {
        removeAd();
    }
    // Sealed once the screen shows, as the connection tab's exchanges.
    ui::Application::sharedApplication().performAfterScreenUpdate(weak_from_this(), [this] { getWelcomeAd(); });
}

void MainViewController::setWelcomeImage(std::shared_ptr<ui::Image> image) {
    tracksm_imp();
    trackum_imp();
    adImageView_ = std::make_shared<ui::ImageView>(bgImageView_->frame());
    adImageView_->setImage(std::move(image));
    adImageView_->setAccessibilityIdentifier("splashAd");
    view()->insertSubviewAbove(adImageView_, *bgImageView_);
    fnd::DelayedPerform::performAfterDelay(this, "removeAd", kSplashSeconds, [this] { removeAd(); });
}

void MainViewController::removeAd() {
    if (bgImageView_) bgImageView_->removeFromSuperview();
    if (adImageView_) adImageView_->removeFromSuperview();
    bgImageView_.reset();
    adImageView_.reset();
    setTabbarViewController();
}

void MainViewController::tracksm_imp() {
    trackImpression("sm_imp", "track_sm_imp");
}

void MainViewController::trackum_imp() {
    trackImpression("um_imp", "track_um_imp");
}

void MainViewController::trackImpression(const std::string& type, const std::string& action) {
    const auto address =
        TrackingAddress::lastOfType(fnd::UserDefaults::standardUserDefaults().objectForKey("tracks"), type);
    if (!address) return;
    const fnd::URLRequest request(TrackingAddress::fill(*address, fnd::PercentEncoding::encode(deviceIdentifier())),
                                  fnd::URLRequest::CachePolicy::UseProtocolCachePolicy, kTrackTimeout);
    const auto util = HttpUtil::create();
    util->setAction(action);
    util->setTimeout(kTrackTimeout);
    util->DoHttpRequest(request, nullptr);
}

void MainViewController::getWelcomeAd() {
    if (!welcome_capi_) {
        welcome_capi_ = std::make_unique<Capi>();
        welcome_capi_->setEi(deviceIdentifier());
    }
    fnd::Value parameters = fnd::Value::dictionary();
    if (const auto province = fnd::UserDefaults::standardUserDefaults().stringForKey("locationProvince"))
        parameters.set("province", *province);
    parameters.set("distributor", kDistributor);
    const auto request = welcome_capi_->serviceRequest(kWelcomeOperation, parameters);
    if (!request) {
        fnd::Log::warning("splash: the welcome.image envelope could not be made");
        return;
    }
    if (!welcomeUtil_) welcomeUtil_ = HttpUtil::create();
    welcomeUtil_->setAction(kWelcomeAction);
    welcomeUtil_->setTimeout(kWelcomeTimeout);
    welcomeUtil_->DoHttpRequest(*request, this);
}

void MainViewController::httputilDidFinishLoading(HttpUtil& util) {
    if (util.action() != kWelcomeAction || !welcome_capi_) return;
    const auto reply = welcome_capi_->replyOf(util);
    if (!reply || (*reply)["result"].integerValue() != kWelcomeOffered) return;
    const auto image = (*reply)["image"].asString();
    if (!image) return;
    welcomeimageUrl_ = image;
    const auto pageLink = (*reply)["imgurl"].asString();
    if (!ImageCacheQueue::sharedCache().tryToHitImageWithKey(*image)) downloadImage(pageLink);
    const fnd::Value& tracks = (*reply)["tracks"];
    if (tracks.isArray() && !tracks.arrayItems().empty())
        fnd::UserDefaults::standardUserDefaults().setObject("tracks", tracks);
}

void MainViewController::downloadImage(const std::optional<std::string>& pageLink) {
    downloads_.run([address = *welcomeimageUrl_, pageLink] {
        const auto image = ImageCacheQueue::download(address);
        if (!image) return;
        ImageCacheQueue::sharedCache().cacheImage(*image, address);
        auto& defaults = fnd::UserDefaults::standardUserDefaults();
        defaults.setObject("welcomeAd", fnd::Value(image->data()));
        if (pageLink) defaults.setObject("welcomePageUrl", *pageLink);
        std::string error;
        if (!defaults.synchronize(&error)) fnd::Log::warning("splash: user defaults not written: " + error);
    });
}
