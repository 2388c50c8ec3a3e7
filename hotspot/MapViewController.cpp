#include "MapViewController.h"

#include "APAnnotation.h"
#include "AlertView.h"
#include "ApDetailedViewController.h"
#include "ApsViewController.h"
#include "Button.h"
#include "Clock.h"
#include "DelayedPerform.h"
#include "Device.h"
#include "HttpUtil.h"
#include "Image.h"
#include "Json.h"
#include "Label.h"
#include "LocationSource.h"
#include "LocationTracker.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PinAnnotationView.h"
#include "Screen.h"
#include "SegmentedControl.h"
#include "Settings.h"
#include "Timer.h"
#include "Toolbar.h"
#include "URLRequest.h"
#include "UserLocation.h"

#include <algorithm>

namespace {

const ui::Color kGreen = ui::Color::rgb(124, 188, 68);
constexpr double kLocationPollInterval = 0.2;
constexpr double kFixLifetime = 10;
constexpr double kCalloutDelay = 0.5;

double extraHeight() {
    return ui::Screen::mainScreen().isFourInch() ? 88 : 0;
}

}  // namespace

MapViewController::MapViewController() : httpUtil_(HttpUtil::create()) {
    setTitle("热点地图");
}

MapViewController::~MapViewController() {
    fnd::DelayedPerform::cancelPreviousPerformRequests(this);
    httpUtil_->setDelegate(nullptr);
    httpUtil_->cancel();
    if (timer_) timer_->invalidate();
    if (locationTracker_) {
        locationTracker_->setDelegate(nullptr);
        locationTracker_->stopUpdatingLocation();
    }
    if (mapView_) {
        mapView_->setDelegate(nullptr);
        mapView_->setShowsUserLocation(false);
        mapView_->removeAnnotations(mapView_->annotations());
        mapView_->removeFromSuperview();
    }
}

void MapViewController::viewDidLoad() {
    const double extra = extraHeight();
    view()->setFrame(ui::Rect(0, 0, 320, 460 + extra));
    view()->setBackgroundColor(ui::Color::whiteColor());
    const bool ios7 = ui::Device::currentDevice().systemVersionNumber() >= 7;
    if (ios7) {
        setEdgesForExtendedLayout(ui::RectEdge::None);
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->navigationBar().setTranslucent(false);
            navigation->navigationBar().setBarTintColor(kGreen);
        }
    }

    mapView_ = std::make_shared<ui::MapView>(ui::Rect(0, 0, 320, 416 + extra));
    // The navigation controller fits the view between its bar and the screen's foot: the map gives
    // up the height, the toolbar stays at the foot, in sight.
    mapView_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    mapView_->setMapType(ui::MapView::MapType::Standard);
    mapView_->setDelegate(this);
    view()->addSubview(mapView_);

    statusLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 0, 320, 18));
    statusLabel_->setTag(kStatusLabelTag);
    statusLabel_->setBackgroundColor(ui::Color::whiteColor());
    statusLabel_->setTextColor(ui::Color::blackColor());
    statusLabel_->setFont(ui::Font::systemFontOfSize(12));
    statusLabel_->setTextAlignment(ui::TextAlignment::Right);
    statusLabel_->setAlpha(0.5);
    view()->addSubview(statusLabel_);

    auto toolbar = std::make_shared<ui::Toolbar>(ui::Rect(0, 416 + extra, 320, ui::Toolbar::kHeight));
    toolbar->setBackgroundImage(ui::Image::named(ios7 ? "titlebar_bg_ios7.jpg" : "titlebar_bg.jpg"));
    toolbar->setTintColor(kGreen);
    toolbar->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
    auto locate = std::make_shared<ui::Button>(ui::Rect(0, 0, 30, 30));
    locate->setImage(ui::Image::named("dingwei.png"), ui::ControlState::Normal);
    locate->setAccessibilityIdentifier("dingwei");
    locate->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doLocationMe(); });
    auto mapTypes = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"地图", "卫星", "混合"});
    mapTypes->setFrame(ui::Rect(0, 0, 192, 30));
    mapTypes->setSegmentedControlStyle(ui::SegmentedControl::Style::Bar);
    mapTypes->setSelectedSegmentIndex(0);
    mapTypes->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control& control) {
        switchAction(static_cast<ui::SegmentedControl&>(control).selectedSegmentIndex());
    });
    toolbar->setItems({std::make_shared<ui::BarButtonItem>(locate),
                       std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::FlexibleSpace),
                       std::make_shared<ui::BarButtonItem>(mapTypes),
                       std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::FlexibleSpace)});
    view()->addSubview(toolbar);

    if (ios7) {
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            "列表", ui::BarButtonItem::Style::Bordered, [this](ui::BarButtonItem&) { doList(); }));
    } else {
        auto list = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
        list->setTitle("列表", ui::ControlState::Normal);
        list->setTitleColor(kGreen, ui::ControlState::Normal);
        list->setTitleColor(ui::Color::grayColor(), ui::ControlState::Disabled);
        list->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { doList(); });
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(list));
    }

    locationTracker_ = std::make_unique<loc::LocationTracker>();
    locationTracker_->setDistanceFilter(loc::LocationTracker::kDistanceFilterNone);
    locationTracker_->setDelegate(this);
    doLocationMe();
}

void MapViewController::backAction() {
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool MapViewController::locationServicesEnabled() {
    return loc::LocationSource::shared().currentCoordinate().has_value();
}

void MapViewController::doLocationMe() {
    mapView_->setShowsUserLocation(false);
    mapView_->setShowsUserLocation(true);
    // The display forgot its fix: have the location layer report the current one again.
    locationTracker_->stopUpdatingLocation();
    locationTracker_->startUpdatingLocation();
    if (locationServicesEnabled()) {
        if (!timer_) {
            timer_ = fnd::Timer::schedule(kLocationPollInterval, true, [this](fnd::Timer&) { checkLocation(); });
        }
        return;
    }
    std::make_shared<ui::AlertView>("定位失败", "请开启\"设置-定位服务\"中的相关选项", nullptr, "确定")->show();
}

void MapViewController::checkLocation() {
    if (!locationServicesEnabled()) {
        timer_->invalidate();
        timer_.reset();
        return;
    }
    const auto& fix = mapView_->userLocation().location();
    if (!fix || fnd::Clock::now() - fix->timestamp >= kFixLifetime) return;
    timer_->invalidate();
    timer_.reset();
    mapView_->setRegion({fix->coordinate, {kLocatedSpan, kLocatedSpan}}, true);
}

void MapViewController::didUpdateToLocation(loc::LocationTracker&, const loc::Location& newLocation,
                                            const std::optional<loc::Location>&) {
    mapView_->updateUserLocation({newLocation.coordinate().latitude, newLocation.coordinate().longitude},
                                 newLocation.timestamp());
}

void MapViewController::didLoseLocation(loc::LocationTracker&) {
    mapView_->failToLocateUser("location services are off");
}

void MapViewController::switchAction(int segment) {
    switch (segment) {
    case 1: mapView_->setMapType(ui::MapView::MapType::Satellite); break;
    case 2: mapView_->setMapType(ui::MapView::MapType::Hybrid); break;
    default: mapView_->setMapType(ui::MapView::MapType::Standard); break;
    }
}

void MapViewController::mapViewRegionDidChangeAnimated(ui::MapView& mapView, bool) {
    httpUtil_->cancel();
    ui::Coordinate northWest;
    ui::Coordinate southEast;
    const ui::MapRect visible = mapView.visibleMapRect();
    if (!visible.isNull()) {
        northWest = ui::MapGeometry::coordinateForMapPoint(visible.origin);
        southEast = ui::MapGeometry::coordinateForMapPoint(
            {visible.origin.x + visible.size.width, visible.origin.y + visible.size.height});
    } else {
        const ui::Rect bounds = mapView.bounds();
        const ui::Coordinate topRight = mapView.convertPointToCoordinate({bounds.maxX(), bounds.minY()}, &mapView);
        const ui::Coordinate bottomLeft = mapView.convertPointToCoordinate({bounds.minX(), bounds.maxY()}, &mapView);
        northWest = {topRight.latitude, bottomLeft.longitude};
        southEast = {bottomLeft.latitude, topRight.longitude};
    }
    const ui::CoordinateSpan span = mapView.region().span;
    if (!(span.latitudeDelta < kQuerySpan) && !(span.longitudeDelta < kQuerySpan)) {
        statusLabel_->setText("试试放大地图，以检视更精确的区域");
        return;
    }
    statusLabel_->setText("正在获取热点数据...");
    fnd::URLRequest request(fnd::Settings::shared().stringOr("operator.hotspotDatabase.baseUrl", "") + kQueryPath);
    request.setHTTPMethod("POST");
    request.setHTTPBody(fnd::Json::write(fnd::Value::dictionary({{"nw_longitude", northWest.longitude},
                                                                 {"nw_latitude", northWest.latitude},
                                                                 {"se_longitude", southEast.longitude},
                                                                 {"se_latitude", southEast.latitude}})));
    request.setValueForHTTPHeaderField("zh-cn", "Accept-Language");
    request.setValueForHTTPHeaderField("gzip, deflate", "Accept-Encoding");
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded;charset=UTF-8", "Content-Type");
    httpUtil_->DoHttpRequest(request, this);
}

void MapViewController::httputilDidFinishLoading(HttpUtil& util) {
    const auto reply = util.statusCode() == 200 && !util.data().empty() ? fnd::Json::parse(util.data()) : std::nullopt;
    if (!reply || !reply->isDictionary() || reply->empty()) {
        statusLabel_->setText(kQueryFailed);
        return;
    }
    const fnd::Value& result = reply->get("result");
    if (!result.isArray() || result.empty()) {
        statusLabel_->setText("共获取0个热点");
        return;
    }
    statusLabel_->setText("共获取" + std::to_string(result.size()) + "个热点");
    placeHotspots(result);
}

void MapViewController::httputilDidfailed(HttpUtil&) {
    statusLabel_->setText(kQueryFailed);
}

void MapViewController::placeHotspots(const fnd::Value& result) {
    std::vector<std::shared_ptr<ui::Annotation>> added;
    for (const fnd::Value& hotspot : result.arrayItems()) {
        const auto sid = hotspot["sid"].asString();
        if (!sid || !placed_.insert(*sid).second) continue;
        annotations_.push_back(*sid);
        added.push_back(std::make_shared<APAnnotation>(hotspot, this));
    }
    mapView_->addAnnotations(added);
}

std::shared_ptr<ui::AnnotationView> MapViewController::mapViewViewForAnnotation(
    ui::MapView& mapView, const std::shared_ptr<ui::Annotation>& annotation) {
    if (!std::dynamic_pointer_cast<APAnnotation>(annotation)) return nullptr;
    if (auto reused = mapView.dequeueReusableAnnotationViewWithIdentifier(kPinIdentifier)) {
        reused->setAnnotation(annotation);
        return reused;
    }
    auto pin = std::make_shared<ui::PinAnnotationView>(annotation, kPinIdentifier);
    pin->setPinColor(ui::PinAnnotationView::PinColor::Purple);
    pin->setAnimatesDrop(false);
    pin->setCanShowCallout(true);
    pin->setRightCalloutAccessoryView(ui::Button::buttonWithType(ui::Button::Type::DetailDisclosure));
    return pin;
}

void MapViewController::mapViewAnnotationViewCalloutAccessoryControlTapped(ui::MapView&, ui::AnnotationView& view,
                                                                           ui::Control&) {
    if (auto* hotspot = dynamic_cast<APAnnotation*>(view.annotation().get())) apAnnotationShowDetail(*hotspot);
}

void MapViewController::apAnnotationShowDetail(APAnnotation& annotation) {
    if (ui::NavigationController* navigation = navigationController())
        navigation->pushViewController(std::make_shared<ApDetailedViewController>(annotation.sid()), true);
}

void MapViewController::doList() {
    std::vector<std::shared_ptr<ui::Annotation>> entries = mapView_->annotationsInMapRect(mapView_->visibleMapRect());
    // Each placed id is looked for from the first entry on; the user's own location drops out of
    // the list whenever such a scan passes it: when some placed id has no entry before it.
    const auto user = std::find_if(entries.begin(), entries.end(), [](const std::shared_ptr<ui::Annotation>& entry) {
        return dynamic_cast<const ui::UserLocation*>(entry.get()) != nullptr;
    });
    if (user != entries.end()) {
        std::unordered_set<std::string> listedBefore;
        for (auto entry = entries.begin(); entry != user; ++entry) {
            if (const auto* hotspot = dynamic_cast<const APAnnotation*>(entry->get())) listedBefore.insert(hotspot->sid());
        }
        const bool passed = std::any_of(annotations_.begin(), annotations_.end(),
                                        [&](const std::string& sid) { return listedBefore.count(sid) == 0; });
        if (passed) entries.erase(user);
    }
    auto list = std::make_shared<ApsViewController>();
    list->setDelegate(this);
    list->setVisiableAPA(std::move(entries));
    list->setHidesBottomBarWhenPushed(true);
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(list, true);
}

void MapViewController::apsViewControllerDidSelection(ApsViewController& list) {
    for (const auto& annotation : mapView_->annotations()) {
        if (annotation->title() != list.title()) continue;
        mapView_->selectAnnotation(annotation, false);
        fnd::DelayedPerform::performAfterDelay(this, "openCallout", kCalloutDelay,
                                               [this, annotation] { openCallout(annotation); });
        return;
    }
}

void MapViewController::openCallout(const std::shared_ptr<ui::Annotation>& annotation) {
    mapView_->setRegion({annotation->coordinate(), {kLocatedSpan, kLocatedSpan}}, true);
}
