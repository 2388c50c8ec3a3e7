/*
 * Fetches the Explore content from the "tan.suo" service and turns each tab of the reply into a
 * list page, then rebuilds the tab strip over those pages. A good reply goes through
 * exploreAnswered, which caches each tab in the user defaults, then storePoints, then
 * loadExploreView. A failed, unreadable or unbuildable request goes instead through
 * loadCacheExplore, which rebuilds pages from that cache. The four counters appindex_ to
 * activeindex_ each hold 0 or 1 and their sum is the strip's tab count, while pageAt maps a tab
 * index onto the pages that exist. shouldReload_ defers selecting the default tab until
 * viewDidAppear when the strip was built while off screen.
 */
#include "ExploreViewController.h"

#include "LoginAccountUtil.h"
#include "Application.h"
#include "BannerCarousel.h"
#include "Capi.h"
#include "Device.h"
#include "ExploreListViewController.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "ImageView.h"
#include "InstanceObject.h"
#include "Log.h"
#include "MapViewController.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PointsAccount.h"
#include "QCSlideSwitchView.h"
#include "RectEdge.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "TapGestureRecognizer.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"
#include "Window.h"

namespace {

// Set as the HttpUtil action before sending; each callback compares it with util.action() and
// returns early on a mismatch.
constexpr const char* kExploreAction = "explore";
constexpr const char* kBannerAction = "getAd";
constexpr const char* kBannerCacheKey = "cacheBanners";
constexpr double kBannerPageDuration = 5.0;

// Yields an empty string when no device identifier is available.
std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

// An absent dictionary and an empty one both count as no cached tab.
bool hasKeys(const std::optional<fnd::Value::Dictionary>& dictionary) {
    return dictionary && !dictionary->empty();
}

std::string tabName(const std::optional<fnd::Value::Dictionary>& dictionary) {
    // An absent dictionary is read as an empty one.
    return fnd::Value(dictionary.value_or(fnd::Value::Dictionary{}))["tabName"].stringValue();
}

// The list stored under `listKey` in the cached tab `cacheKey`.
std::optional<fnd::Value::Array> cachedList(const char* cacheKey, const char* listKey) {
    const auto tab = fnd::UserDefaults::standardUserDefaults().dictionaryForKey(cacheKey);
    if (!tab) return std::nullopt;
    const fnd::Value cached(*tab);
    const fnd::Value& list = cached[listKey];
    // No list is returned when the tab is not cached, or when the entry is not an array or is
    // empty, so the caller leaves the page untouched.
    if (!list.isArray() || list.arrayItems().empty()) return std::nullopt;
    return list.arrayItems();
}

}  // namespace

ExploreViewController::ExploreViewController() = default;

ExploreViewController::~ExploreViewController() {
    // Delegates are detached before cancelling, so no HTTP, strip or page callback reaches this
    // object once it is destroyed.
    if (httputil_) {
        httputil_->setDelegate(nullptr);
        httputil_->cancel();
    }
    if (slideSwitchView_) slideSwitchView_->setSlideSwitchViewDelegate(nullptr);
    for (const auto& page : {vc1_, vc2_, vc3_, vc4_}) {
        if (page) page->setDelegate(nullptr);
    }
}

void ExploreViewController::viewDidLoad() {
    setTitle("探索");
    // Resets the tab counters; numberOfTab sums them.
    appindex_ = movieindex_ = surfindex_ = activeindex_ = 0;
    shouldReload_ = false;
    // On system version 7 and later, content is not laid out under the bars.
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) setEdgesForExtendedLayout(ui::RectEdge::None);
    view()->setBackgroundColor(ui::Color::rgb(237, 240, 246));

    // The map tile fills the top 100 points; the tab strip built in loadExploreView starts at y =
    // 100 beneath it.
    auto tile = std::make_shared<ui::ImageView>(ui::Rect(3, 2, 314, 100));
    tile->setImage(ui::Image::named("default_location_image.png"));
    tile->setTag(kMapTileTag);
    tile->setAccessibilityIdentifier("map");
    tile->setUserInteractionEnabled(true);
    tile->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { tapMap(); }));
    view()->addSubview(tile);
    // The carousel is tied to the tile through kMapTileTag. Creating it does not fetch banners;
    // requestBannerAdivew does.
    banners_ = std::make_shared<BannerCarousel>(BannerCarousel::Style{kBannerAction, kBannerCacheKey, kBannerPageDuration, {}},
                                                *this, *view(), kMapTileTag);

    if (ui::NavigationController* navigation = navigationController()) {
        // Disables the swipe-back gesture for the whole navigation stack.
        if (auto* swipeBack = navigation->interactivePopGestureRecognizer()) swipeBack->setEnabled(false);
    }
    requestExplore();
}

void ExploreViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // A strip built while the screen was hidden gets its default tab selected now. Otherwise
    // content is fetched again, but only if no page exists and no request is already running.
    if (shouldReload_) {
        if (slideSwitchView_) slideSwitchView_->slideToDefault();
        shouldReload_ = false;
    } else if (!isRequesting_ && EmptyData()) {
        requestExplore();
    }
}

void ExploreViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    // Drops a pending default-tab selection when the screen leaves.
    shouldReload_ = false;
}

bool ExploreViewController::EmptyData() const {
    // True until at least one page exists. viewDidAppear uses this to decide whether to refetch.
    return !vc1_ && !vc2_ && !vc3_ && !vc4_;
}

bool ExploreViewController::isVisiable() {
    // The view counts as visible only when it is loaded and attached to a window.
    return isViewLoaded() && view()->window() != nullptr;
}

// The "tan.suo" exchange.

void ExploreViewController::requestExplore() {
    // Guards viewDidAppear against starting a second request. requestEnded clears it on every
    // outcome: success, failure or a request that could not be built.
    isRequesting_ = true;
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // The HttpUtil and the Capi are created once and reused for later requests; the Capi's ei is
    // the device identifier.
    if (!httputil_) httputil_ = HttpUtil::create();
    if (!capi_) {
        capi_ = std::make_unique<Capi>();
        capi_->setEi(deviceIdentifier());
    }
    // "cuid" is always sent; "phone" is added only when a phone is bound.
    fnd::Value parameters = fnd::Value::dictionary({{"cuid", deviceIdentifier()}});
    if (const auto phone = InstanceObject::bindPhoneString()) parameters.set("phone", *phone);
    const auto request = capi_->serviceRequest("tan.suo", parameters);
    // A request that cannot be built is handled like a failed one: the cached tabs are shown at
    // once.
    if (!request) {
        fnd::Log::warning("explore: the content request could not be sealed");
        requestEnded();
        loadCacheExplore();
        return;
    }
    httputil_->setAction(kExploreAction);
    httputil_->setTimeout(kRequestTimeout);
    httputil_->DoHttpRequest(*request, this);
}

void ExploreViewController::requestEnded() {
    ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    isRequesting_ = false;
}

void ExploreViewController::httputilDidFinishLoading(HttpUtil& util) {
    if (util.action() != kExploreAction) return;
    requestEnded();
    const auto reply = capi_->replyOf(util);
    // A reply the Capi cannot read falls back to the cache, the same as a network failure.
    if (!reply) {
        loadCacheExplore();
        return;
    }
    exploreAnswered(*reply);
}

void ExploreViewController::httputilDidfailed(HttpUtil& util) {
    if (util.action() != kExploreAction) return;
    requestEnded();
    loadCacheExplore();
}

void ExploreViewController::exploreAnswered(const fnd::Value& reply) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    // While the flag is nonzero, apps and movies/web tabs in a fresh reply are skipped. Surfings
    // and actives are still shown.
    const bool reviewing = InstanceObject::flagInt() != 0;
    // Tabs with any other tabType are ignored.
    for (const fnd::Value& tab : reply["tansuoApps"].arrayItems()) {
        const std::string type = tab["tabType"].stringValue();
        const std::string name = tab["tabName"].stringValue();
        if (type == "apps") {
            if (reviewing) continue;
            appindex_ = 1;
            // vc1_, vc3_ and vc4_ are replaced by a new page on every reply. vc2_ is reused and
            // only retitled.
            vc1_ = makePage(ExploreListViewController::Apps, name);
            // The whole tab dictionary is cached, so loadCacheExplore can rebuild the page and
            // slideSwitchViewDidselectTab can read the page's list.
            defaults.setObject("appsDic", tab);
        } else if (type == "movies" || type == "web") {
            if (reviewing) continue;
            movieindex_ = 1;
            // "movies" and "web" share one page. If both appear in a reply, the later one sets its
            // title, and each is cached under its own key.
            if (!vc2_) vc2_ = makePage(ExploreListViewController::MoviesWeb, name);
            vc2_->setTitle(name);
            defaults.setObject(type == "movies" ? "movieDic" : "webDic", tab);
        } else if (type == "surfings") {
            surfindex_ = 1;
            vc3_ = makePage(ExploreListViewController::Surfings, name);
            defaults.setObject("surfingsDic", tab);
        } else if (type == "actives") {
            activeindex_ = 1;
            vc4_ = makePage(ExploreListViewController::Actives, name);
            defaults.setObject("activesDic", tab);
        }
    }
    // Points are stored before the strip is rebuilt.
    storePoints(reply);
    loadExploreView();
}

void ExploreViewController::storePoints(const fnd::Value& reply) {
    const fnd::Value& phone = reply["phone"];
    // The phone counts as given only when it is a non-empty string. This also selects which
    // balance key the points are stored under.
    const bool phoneGiven = phone.isString() && !phone.string().empty();
    if (phoneGiven) LoginAccountUtil::adoptBindPhone(phone.string());
    const fnd::Value& sum = reply["sumpoints"];
    // The balance is stored only when "sumpoints" is present and positive. For example, 0 or a
    // missing value leaves the stored balance unchanged.
    if (!sum.isNull() && sum.integerValue() > 0)
        PointsAccount::storeBalance(PointsAccount::balanceKey(phoneGiven), fnd::Value(sum.integerValue()));
}

// Rebuilds a page for each cached, non-empty tab. Unlike exploreAnswered, it does not check the
// review flag.
void ExploreViewController::loadCacheExplore() {
    const auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const auto apps = defaults.dictionaryForKey("appsDic");
    const auto movie = defaults.dictionaryForKey("movieDic");
    const auto web = defaults.dictionaryForKey("webDic");
    const auto surfings = defaults.dictionaryForKey("surfingsDic");
    const auto actives = defaults.dictionaryForKey("activesDic");
    if (hasKeys(apps)) {
        appindex_ = 1;
        vc1_ = makePage(ExploreListViewController::Apps, tabName(apps));
    }
    if (hasKeys(movie) || hasKeys(web)) {
        movieindex_ = 1;
        // When both are cached, the movies tab's name is used over the web tab's.
        vc2_ = makePage(ExploreListViewController::MoviesWeb, tabName(hasKeys(movie) ? movie : web));
    }
    if (hasKeys(surfings)) {
        surfindex_ = 1;
        vc3_ = makePage(ExploreListViewController::Surfings, tabName(surfings));
    }
    if (hasKeys(actives)) {
        activeindex_ = 1;
        vc4_ = makePage(ExploreListViewController::Actives, tabName(actives));
    }
    loadExploreView();
}

std::shared_ptr<ExploreListViewController> ExploreViewController::makePage(std::int32_t listType, const std::string& title) {
    auto page = std::make_shared<ExploreListViewController>();
    page->setListtype(listType);
    // Each page reports back through this object; the destructor clears this link.
    page->setDelegate(this);
    page->setTitle(title);
    return page;
}

// The tab strip.

void ExploreViewController::loadExploreView() {
    // The old strip is detached and removed first, so only one strip is ever on screen.
    if (slideSwitchView_) {
        slideSwitchView_->setSlideSwitchViewDelegate(nullptr);
        slideSwitchView_->removeFromSuperview();
    }
    auto strip = std::make_shared<QCSlideSwitchView>(ui::Rect(3, 100, 314, 373));
    strip->setSlideSwitchViewDelegate(this);
    strip->setTabItemNormalColor(VelantraWifi::colorFromHexRGB(std::string("868686")));
    strip->setTabItemSelectedColor(VelantraWifi::colorFromHexRGB(std::string("08bc44")));
    strip->setTabItemNormalBackgroundImage(ui::Image::named("scroll_unselected.png"));
    strip->setTabItemSelectedBackgroundImage(ui::Image::named("scroll_selected.png"));
    // The shadow is set only if the image loads. It stretches with a 59-point left cap.
    if (const auto shadow = ui::Image::named("green_line_and_shadow.png")) strip->setShadowImage(shadow->stretchableImage(59, 0));
    slideSwitchView_ = strip;
    view()->addSubview(strip);
    strip->buildUI();
    // When the screen is visible, the default tab is selected now; otherwise viewDidAppear selects
    // it.
    if (isVisiable()) {
        strip->slideToDefault();
        shouldReload_ = false;
    } else {
        shouldReload_ = true;
    }
}

std::shared_ptr<ExploreListViewController> ExploreViewController::pageAt(int index) const {
    // Counts only pages that exist, in the order vc1_ to vc4_. For example, with only vc2_ and
    // vc4_ present, index 0 gives vc2_, 1 gives vc4_ and 2 gives nothing.
    int present = 0;
    for (const auto& page : {vc1_, vc2_, vc3_, vc4_}) {
        if (!page) continue;
        if (present == index) return page;
        ++present;
    }
    return nullptr;
}

int ExploreViewController::numberOfTab(QCSlideSwitchView&) {
    // Each counter is 0 or 1, so the strip has between 0 and 4 tabs.
    return appindex_ + movieindex_ + surfindex_ + activeindex_;
}

std::shared_ptr<ui::ViewController> ExploreViewController::slideSwitchViewViewOfTab(QCSlideSwitchView&, int number) {
    // An index outside 0 to 3 gets no page.
    if (number < 0 || number >= 4) return nullptr;
    return pageAt(number);
}

void ExploreViewController::slideSwitchViewDidselectTab(QCSlideSwitchView&, int number) {
    const auto page = pageAt(number);
    if (!page) return;
    std::optional<fnd::Value::Array> list;
    // Hands the selected page the list cached for its type. A movies/web page is called with no
    // list. Other types are not called at all when the cache has nothing for them.
    switch (page->listtype()) {
    case ExploreListViewController::Apps: list = cachedList("appsDic", "apps"); break;
    case ExploreListViewController::Surfings: list = cachedList("surfingsDic", "surfings"); break;
    case ExploreListViewController::Actives: list = cachedList("activesDic", "actives"); break;
    case ExploreListViewController::MoviesWeb: page->viewDidLoadCurrentView(std::nullopt); return;
    default: return;
    }
    if (list) page->viewDidLoadCurrentView(list);
}

// Screens opened from here.

void ExploreViewController::pushFromExploreViewController(std::shared_ptr<ui::ViewController> controller) {
    // The notification is posted before the push, for the pushed screen and this one alike.
    fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(controller), true);
}

void ExploreViewController::tapMap() {
    fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
    auto map = std::make_shared<MapViewController>();
    // The map screen is pushed with the bottom bar hidden.
    map->setHidesBottomBarWhenPushed(true);
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(map, true);
}

void ExploreViewController::requestBannerAdivew() {
    // Does nothing before viewDidLoad has created the carousel.
    if (banners_) banners_->requestBannerAdivew();
}
