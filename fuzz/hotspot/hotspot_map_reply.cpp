// The hotspot map's readers of the hotspot database's replies: the hotspots of the visible box
// (MapViewController: one pin per new id, the list of visible pins) and, for the first pin, the
// hotspot's details (ApDetailedViewController), each reached through the screen's request over
// HTTP to a loopback server that answers with the input.
#include "ReplyRoad.h"

#include "APAnnotation.h"
#include "ApDetailedViewController.h"
#include "MapViewController.h"

#include "Application.h"
#include "MapView.h"
#include "NavigationController.h"
#include "ViewController.h"
#include "Window.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReplyRoad::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    road.answer(std::string(reinterpret_cast<const char*>(data), size));
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    ui::Application::sharedApplication().keyWindow()->setRootViewController(navigation);
    auto map = std::make_shared<MapViewController>();
    navigation->pushViewController(map, false);
    road.serveReady();
    map->mapView()->setRegion({{31.2304, 121.4737}, {0.01, 0.01}});
    road.finishExchanges();
    for (const auto& annotation : map->mapView()->annotations()) {
        if (auto pin = std::dynamic_pointer_cast<APAnnotation>(annotation)) {
            (void)pin->title();
            (void)pin->subtitle();
            map->apAnnotationShowDetail(*pin);
            road.finishExchanges();
            break;
        }
    }
    if (navigation->topViewController() != map.get()) navigation->popViewControllerAnimated(false);
    road.serveReady();
    map->doList();
    road.serveReady();
    road.closePopups();
    return 0;
}
