#pragma once

#include "Color.h"
#include "HttpUtilDelegate.h"
#include "ImageView.h"
#include "Value.h"
#include "TaskGroup.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class View;
class ViewController;
}
class Capi;
class CycleScrollView;
class HttpUtil;

// The banner advertising a screen shows in place of its placeholder tile: the banners of the own
// service's "ad.get", the last good list kept in a user default for a failed request, a carousel of
// their images (downloaded into the image cache as tasks of the carousel's group on the shared
// worker pool, cancelled with the carousel), a tap that opens the banner's page or address, and the
// impression and click tracking addresses. The carousel is built at most once; impressions go out
// once per build.
//
// The owning screen keeps the carousel in a shared pointer (the downloads hold it weakly) and gives
// the view that holds the placeholder; a tapped page is pushed on the screen's navigation controller.
class BannerCarousel : public std::enable_shared_from_this<BannerCarousel>, private HttpUtilDelegate {
public:
    static constexpr double kBannerWidth = 314;
    static constexpr double kBannerHeight = 100;
    static constexpr int kRequestTimeout = 60;

    // What tells one screen's banners from another's.
    struct Style {
        // The exchange's action ("getHomeAd", "getAd").
        std::string action;
        // The user default of the last good list.
        std::string cacheKey;
        // Seconds per page.
        double pageDuration = 0;
        std::optional<ui::Color> background;
    };

    // `screen` and `container` are not owned: the screen owns the carousel and the container.
    BannerCarousel(Style style, ui::ViewController& screen, ui::View& container, int placeholderTag);
    ~BannerCarousel() override;
    BannerCarousel(const BannerCarousel&) = delete;
    BannerCarousel& operator=(const BannerCarousel&) = delete;

    const Style& style() const { return style_; }
    const fnd::Value::Array& bannersArray() const { return bannersArray_; }
    const std::shared_ptr<CycleScrollView>& adScrollView() const { return adScrollView_; }
    // Whether an "ad.get" exchange is under way.
    bool isRequesting() const;
    // Image downloads not done yet (they end with the carousel).
    int pendingDownloads() const { return downloads_.pending(); }

    // Sends "ad.get"; its reply (or, failing that, the cached list) builds the carousel.
    void requestBannerAdivew();
    void loadBannerView();
    void loadCacheBannerView();
    // Puts the cached image of banner `index`, if any, into its page.
    void setBannerImage(int index);
    // Every page takes its cached image, or downloads it when none is cached. False without a carousel.
    bool reloadImages();
    void track_sm_imp();
    void track_um_imp();
    void track_sm_clk(int index);
    void track_um_clk(int index);
    // A tracking address with its placeholders filled in for this device.
    static std::string fillTrackingPlaceholders(std::string url);

private:
    void buildCarousel();
    void downloadBanner(int index);
    void tapBanner(int index);
    void track(int index, const std::string& kind);
    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;

    Style style_;
    ui::ViewController* screen_;
    ui::View* container_;
    int placeholderTag_;
    std::unique_ptr<Capi> capi_;
    // The running "ad.get" exchanges (each keeps itself alive while it runs), ended with the carousel.
    std::vector<std::weak_ptr<HttpUtil>> exchanges_;
    fnd::Value::Array bannersArray_;
    std::shared_ptr<CycleScrollView> adScrollView_;
    std::vector<std::shared_ptr<ui::ImageView>> bannerViews_;
    fnd::TaskGroup downloads_;
};
