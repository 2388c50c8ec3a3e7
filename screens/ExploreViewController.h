#pragma once

#include "ExploreListViewControllerDelegate.h"
#include "HttpUtilDelegate.h"
#include "QCSlideSwitchViewDelegate.h"
#include "Value.h"
#include "ViewController.h"

#include <cstdint>
#include <memory>

class BannerCarousel;
class Capi;
class ExploreListViewController;
class HttpUtil;
class QCSlideSwitchView;

// The Explore tab "探索": the hotspot-map tile over a tab strip of up to four content pages, always
// in the order apps, movies/web, surfings, actives. The content comes from the own service
// ("tan.suo") and each tab of a good reply is cached in the user defaults ("appsDic", "movieDic",
// "webDic", "surfingsDic", "activesDic"), so that a failed request shows the cached tabs; the pages
// read their lists from that cache. The reply's points total and bound phone are stored for the
// points bar. While the review flag is set, a fresh reply's apps and movies/web tabs are passed
// over. The request runs when the view loads and again on each appearance while no page exists.
// The screen also owns a banner carousel for the map tile's place ("ad.get", cached under
// "cacheBanners"); its set-up does not request it: `requestBannerAdivew` does.
class ExploreViewController : public ui::ViewController,
                              public ExploreListViewControllerDelegate,
                              private QCSlideSwitchViewDelegate,
                              private HttpUtilDelegate {
public:
    static constexpr int kMapTileTag = 666;
    static constexpr int kRequestTimeout = 30;

    ExploreViewController();
    ~ExploreViewController() override;
    std::string className() const override { return "ExploreViewController"; }

    // The pages by list type (nothing when absent).
    const std::shared_ptr<ExploreListViewController>& vc1() const { return vc1_; }
    const std::shared_ptr<ExploreListViewController>& vc2() const { return vc2_; }
    const std::shared_ptr<ExploreListViewController>& vc3() const { return vc3_; }
    const std::shared_ptr<ExploreListViewController>& vc4() const { return vc4_; }
    const std::shared_ptr<QCSlideSwitchView>& slideSwitchView() const { return slideSwitchView_; }
    bool isRequesting() const { return isRequesting_; }
    // Made when the view loads.
    const std::shared_ptr<BannerCarousel>& banners() const { return banners_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void requestExplore();
    void loadCacheExplore();
    void loadExploreView();
    bool EmptyData() const;
    bool isVisiable();
    void tapMap();
    // Requests the banners that take the map tile's place.
    void requestBannerAdivew();

    void pushFromExploreViewController(std::shared_ptr<ui::ViewController> controller) override;

private:
    int numberOfTab(QCSlideSwitchView& view) override;
    std::shared_ptr<ui::ViewController> slideSwitchViewViewOfTab(QCSlideSwitchView& view, int number) override;
    void slideSwitchViewDidselectTab(QCSlideSwitchView& view, int number) override;

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;

    void exploreAnswered(const fnd::Value& reply);
    void storePoints(const fnd::Value& reply);
    void requestEnded();
    std::shared_ptr<ExploreListViewController> makePage(std::int32_t listType, const std::string& title);
    std::shared_ptr<ExploreListViewController> pageAt(int index) const;

    std::unique_ptr<Capi> capi_;
    std::shared_ptr<HttpUtil> httputil_;
    std::int32_t appindex_ = 0;
    std::int32_t movieindex_ = 0;
    std::int32_t surfindex_ = 0;
    std::int32_t activeindex_ = 0;
    bool isRequesting_ = false;
    bool shouldReload_ = false;
    std::shared_ptr<QCSlideSwitchView> slideSwitchView_;
    std::shared_ptr<BannerCarousel> banners_;
    std::shared_ptr<ExploreListViewController> vc1_;
    std::shared_ptr<ExploreListViewController> vc2_;
    std::shared_ptr<ExploreListViewController> vc3_;
    std::shared_ptr<ExploreListViewController> vc4_;
};
