// The Explore tab's readers of the own service's replies: the content of the four pages
// ("tan.suo": the lists, the points and the bound phone, cached and shown) and the banners that
// take the map tile's place ("ad.get"), each reached through the screen's request over HTTP to a
// loopback server that answers with the input sealed as the service seals it (pictures the reply
// names are fetched from the same server, which answers them with the input too).
//
// Input: the first byte picks the request; the rest is the reply's plain text.
#include "ReplyRoad.h"

#include "BannerCarousel.h"
#include "ExploreListViewController.h"
#include "ExploreViewController.h"
#include "InstanceObject.h"

#include "Application.h"
#include "NavigationController.h"
#include "UserDefaults.h"
#include "Window.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    road.answer("");
    auto screen = std::make_shared<ExploreViewController>();
    ui::Application::sharedApplication().keyWindow()->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    road.finishExchanges();  // the request of the view's loading, answered empty
    road.take(data, size, {[&] { screen->requestExplore(); }, [&] { screen->requestBannerAdivew(); }});
    // Pictures load as background tasks; the screen waits for them before it goes.
    const auto pending = [&screen] {
        int downloads = screen->banners() ? screen->banners()->pendingDownloads() : 0;
        for (const auto* page : {&screen->vc1(), &screen->vc2(), &screen->vc3(), &screen->vc4()})
            if (*page) downloads += (*page)->pendingDownloads();
        return downloads;
    };
    road.spinWhile([&] { return pending() != 0; });
    road.closePopups();
    screen.reset();
    road.serveReady();
    InstanceObject::setBindPhoneString(std::nullopt);
    return 0;
}
