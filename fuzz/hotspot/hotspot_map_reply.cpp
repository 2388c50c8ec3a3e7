// The hotspot map's readers of the hotspot database's replies: the hotspots of the visible box
// (MapViewController: one pin per new id, the list of visible pins) and, for the first pin, the
// hotspot's details (ApDetailedViewController), each reached through the screen's request over
// HTTP to a loopback server that answers with the input.
#include "ReplyRoad.h"

#include "APAnnotation.h"
#include "ApDetailedViewController.h"
#include "MapViewController.h"

#include "MapView.h"
#include "NavigationController.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    auto map = std::make_shared<MapViewController>();
    ReplyRoad::show(map);
    road.take(data, size, {[&] { map->mapView()->setRegion({{31.2304, 121.4737}, {0.01, 0.01}}); }});
    for (const auto& annotation : map->mapView()->annotations()) {
        if (auto pin = std::dynamic_pointer_cast<APAnnotation>(annotation)) {
            (void)pin->title();
            (void)pin->subtitle();
            map->apAnnotationShowDetail(*pin);
            road.finishExchanges();
            break;
        }
    }
    ui::NavigationController& navigation = *map->navigationController();
    if (navigation.topViewController() != map.get()) navigation.popViewControllerAnimated(false);
    road.serveReady();
    map->doList();
    road.serveReady();
    road.closePopups();
    return 0;
}
