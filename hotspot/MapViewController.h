#pragma once

#include "ApAnnotationDelegate.h"
#include "ApsViewControllerDelegate.h"
#include "BaseViewController.h"
#include "HttpUtilDelegate.h"
#include "LocationTrackerDelegate.h"
#include "MapView.h"
#include "MapViewDelegate.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace fnd {
class Timer;
class Value;
}
namespace loc {
class LocationTracker;
}
namespace ui {
class Label;
}

class HttpUtil;

// The hotspot map "热点地图": the operator's hotspots around the user as pins. Once the visible
// region is narrower than kQuerySpan in either direction, every region change asks the hotspot
// database for the hotspots of the visible box (one query at a time) and places one pin per new
// hotspot id; a pin's callout opens the hotspot's details, "列表" lists the visible pins.
//
// A query that fails, or whose answer cannot be read, says so in the status label (kQueryFailed)
// instead of leaving it at "正在获取热点数据...". The map's region follows the user only when
// locating (on opening and with the locate button); the user's own location on the map follows the
// location layer, and leaves the map when the layer no longer knows a position. Location services
// count as on while the layer knows a position. Deployment setting
// "operator.hotspotDatabase.baseUrl".
class MapViewController : public BaseViewController,
                          private ui::MapViewDelegate,
                          private HttpUtilDelegate,
                          public ApAnnotationDelegate,
                          public ApsViewControllerDelegate,
                          private loc::LocationTrackerDelegate {
public:
    static constexpr const char* kQueryPath = "/QueryWiFiHot.ashx";
    static constexpr const char* kPinIdentifier = "APAnnotationIdentifier";
    static constexpr int kStatusLabelTag = 2;
    static constexpr const char* kQueryFailed = "获取热点数据失败";
    // The single-precision 0.015 degrees, as the region spans are compared with it.
    static constexpr double kQuerySpan = static_cast<double>(0.015f);
    static constexpr double kLocatedSpan = 0.01;

    MapViewController();
    ~MapViewController() override;
    std::string className() const override { return "MapViewController"; }

    const std::shared_ptr<ui::MapView>& mapView() const { return mapView_; }
    // The hotspot ids placed so far, in placing order.
    const std::vector<std::string>& annotations() const { return annotations_; }

    void viewDidLoad() override;
    void backAction() override;

    void doList();
    void doLocationMe();
    void switchAction(int segment);
    void checkLocation();

    void apAnnotationShowDetail(APAnnotation& annotation) override;
    void apsViewControllerDidSelection(ApsViewController& list) override;

private:
    void openCallout(const std::shared_ptr<ui::Annotation>& annotation);
    static bool locationServicesEnabled();

    void mapViewRegionDidChangeAnimated(ui::MapView& mapView, bool animated) override;
    std::shared_ptr<ui::AnnotationView> mapViewViewForAnnotation(
        ui::MapView& mapView, const std::shared_ptr<ui::Annotation>& annotation) override;
    void mapViewAnnotationViewCalloutAccessoryControlTapped(ui::MapView& mapView, ui::AnnotationView& view,
                                                            ui::Control& control) override;
    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void didUpdateToLocation(loc::LocationTracker& tracker, const loc::Location& newLocation,
                             const std::optional<loc::Location>& oldLocation) override;
    void didLoseLocation(loc::LocationTracker& tracker) override;
    // Places the hotspots of one reply that are not on the map yet, all in one go.
    void placeHotspots(const fnd::Value& result);

    std::shared_ptr<ui::MapView> mapView_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<fnd::Timer> timer_;
    std::shared_ptr<HttpUtil> httpUtil_;
    std::vector<std::string> annotations_;
    // The ids of annotations_, to tell a new hotspot at once.
    std::unordered_set<std::string> placed_;
    std::unique_ptr<loc::LocationTracker> locationTracker_;
};
