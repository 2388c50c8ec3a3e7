/*
 * Exercises the map view: first the pure Web Mercator conversions between coordinates, map points,
 * map rects and regions, then a map inside a shown view controller whose recording delegate gives
 * purple, reusable pins to Hotspot annotations only. Each fixture test sets a region, adds or
 * removes annotations or user-location fixes, and then checks what the delegate recorded, which
 * annotations have views, and what the test driver prints and taps.
 */
#include "ui_test_support.h"

#include "Button.h"
#include "Control.h"
#include "MapView.h"
#include "MapViewDelegate.h"
#include "PinAnnotationView.h"
#include "PointAnnotation.h"

#include <gmock/gmock.h>

#include <cmath>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

TEST(MapGeometry, MapsCoordinatesOntoTheWebMercatorPlane) {
    MapPoint origin = MapGeometry::mapPointForCoordinate({0, 0});
    EXPECT_DOUBLE_EQ(origin.x, MapGeometry::kWorldSize / 2);
    EXPECT_NEAR(origin.y, MapGeometry::kWorldSize / 2, 1e-6);
    MapPoint northWest = MapGeometry::mapPointForCoordinate({MapGeometry::kMaximumLatitude, -180});
    EXPECT_NEAR(northWest.x, 0, 1e-6);
    EXPECT_NEAR(northWest.y, 0, 1);
    Coordinate back = MapGeometry::coordinateForMapPoint(MapGeometry::mapPointForCoordinate({30.66, 104.06}));
    EXPECT_NEAR(back.latitude, 30.66, 1e-9);
    EXPECT_NEAR(back.longitude, 104.06, 1e-9);
    CoordinateRegion region{{30.66, 104.06}, {0.01, 0.01}};
    MapRect rect = MapGeometry::mapRectForRegion(region);
    EXPECT_NEAR(MapGeometry::coordinateForMapPoint(rect.origin).latitude, 30.665, 1e-9);
    EXPECT_NEAR(MapGeometry::coordinateForMapPoint(rect.origin).longitude, 104.055, 1e-9);
    CoordinateRegion again = MapGeometry::regionForMapRect(rect);
    EXPECT_NEAR(again.span.latitudeDelta, 0.01, 1e-9);
}

// A distinct annotation type, so the delegate can tell hotspots, by dynamic cast, from other
// annotations such as the user's location.
class Hotspot : public PointAnnotation {
public:
    using PointAnnotation::PointAnnotation;
};

// Records each callback in the public vectors and counters below, which the tests compare.
class HotspotMap : public MapViewDelegate {
public:
    void mapViewRegionDidChangeAnimated(MapView& map, bool) override {
        // A latitude span of 0.01, as every test region here uses, records "near"; a span of 0.015
        // or more records "far".
        regions.push_back(map.region().span.latitudeDelta < 0.015 ? "near" : "far");
    }
    std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& map, const std::shared_ptr<Annotation>& a) override {
        // Any annotation that is not a Hotspot gets no view from this delegate.
        if (!std::dynamic_pointer_cast<Hotspot>(a)) {
            return nullptr;
        }
        // Views are recycled under the one identifier "AP"; a dequeued view keeps the colour,
        // callout and accessory it was made with, so only its annotation is rebound and the reuse
        // counted.
        auto pin = std::dynamic_pointer_cast<PinAnnotationView>(map.dequeueReusableAnnotationViewWithIdentifier("AP"));
        if (pin) {
            ++reused;
            pin->setAnnotation(a);
        } else {
            // First use of the identifier: the purple pin, its callout and the detail-disclosure
            // button that the callout prints as [(i)] are set only here.
            pin = std::make_shared<PinAnnotationView>(a, "AP");
            pin->setPinColor(PinAnnotationView::PinColor::Purple);
            pin->setCanShowCallout(true);
            pin->setRightCalloutAccessoryView(Button::buttonWithType(Button::Type::DetailDisclosure));
        }
        return pin;
    }
    void mapViewAnnotationViewCalloutAccessoryControlTapped(MapView&, AnnotationView& view, Control&) override {
        details.push_back(view.annotation()->title());
    }
    void mapViewDidAddAnnotationViews(MapView&, const std::vector<AnnotationView*>& views) override {
        // One entry per batch of views the map adds, so a single entry of 49 means the views were
        // added together.
        added.push_back(views.size());
    }
    void mapViewDidFailToLocateUserWithError(MapView&, const std::string&) override { ++failures; }
    std::vector<std::size_t> added;
    int failures = 0;
    std::vector<std::string> regions;
    std::vector<std::string> details;
    int reused = 0;
};

class MapViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto root = std::make_shared<ViewController>();
        show(root);
        map = std::make_shared<MapView>(Rect{0, 0, 320, 416});
        map->setDelegate(&delegate);
        root->view()->addSubview(map);
    }
    // Declared before map, so, as members are destroyed in reverse order, the map goes first and
    // never outlives the delegate it points to.
    HotspotMap delegate;
    std::shared_ptr<MapView> map;
};

TEST_F(MapViewTest, PinsExistForTheVisibleAreaAndTheirViewsAreReused) {
    auto inside = std::make_shared<Hotspot>(Coordinate{30.661, 104.061}, "春熙路热点", "锦江区");
    auto outside = std::make_shared<Hotspot>(Coordinate{31.2, 121.4}, "外滩热点", "黄浦区");
    map->setRegion({{30.66, 104.06}, {0.01, 0.01}}, true);
    map->addAnnotations({inside, outside});
    // A single region change, recorded before any annotation existed.
    EXPECT_THAT(delegate.regions, ElementsAre("near"));
    EXPECT_NE(map->viewForAnnotation(*inside), nullptr);
    // Shanghai lies outside the visible rect, so its annotation gets no view.
    EXPECT_EQ(map->viewForAnnotation(*outside), nullptr);
    EXPECT_EQ(map->annotationsInMapRect(map->visibleMapRect()).size(), 1u);

    // Moving to Shanghai frees the first pin's view, which the delegate then dequeues for the
    // second annotation, hence exactly one reuse.
    map->setRegion({{31.2, 121.4}, {0.01, 0.01}}, true);
    EXPECT_EQ(map->viewForAnnotation(*inside), nullptr);
    EXPECT_NE(map->viewForAnnotation(*outside), nullptr);
    EXPECT_EQ(delegate.reused, 1);
}

TEST_F(MapViewTest, TappingAPinShowsItsCalloutAndTappingAgainItsAccessory) {
    auto hotspot = std::make_shared<Hotspot>(Coordinate{30.661, 104.061}, "春熙路热点", "锦江区");
    map->setRegion({{30.66, 104.06}, {0.01, 0.01}});
    map->addAnnotation(hotspot);
    EXPECT_THAT(driver.screen(), ::testing::HasSubstr("<map 30.6600,104.0600 span 0.0100x0.0100>\n  pin 春熙路热点\n"));
    // The first tap selects the pin and opens its callout with subtitle and accessory; the second
    // lands on the accessory and reaches the delegate.
    driver.tap("春熙路热点");
    EXPECT_THAT(map->selectedAnnotations(), ElementsAre(hotspot));
    EXPECT_THAT(driver.screen(), ::testing::HasSubstr("  pin 春熙路热点 / 锦江区 [(i)]\n"));
    driver.tap("春熙路热点");
    EXPECT_THAT(delegate.details, ElementsAre("春熙路热点"));
}

// Annotations placed together are laid out once, each once however often it is given; taking
// the whole list away (the map's own) leaves none and no pin.
TEST_F(MapViewTest, ManyAnnotationsArePlacedInOneLayoutAndTakenAwayTogether) {
    map->setRegion({{30.66, 104.06}, {0.01, 0.01}});
    std::vector<std::shared_ptr<Annotation>> hotspots;
    for (int i = 0; i < 50; ++i)
        hotspots.push_back(std::make_shared<Hotspot>(Coordinate{30.658 + i * 0.0001, 104.06}, "热点" + std::to_string(i), ""));
    map->addAnnotation(hotspots[0]);
    // Appends hotspots[1] a second time; with hotspots[0] already added, only 49 of the 51 entries
    // are new, and they arrive in one batch.
    hotspots.push_back(hotspots[1]);
    map->addAnnotations(hotspots);
    EXPECT_THAT(delegate.added, ElementsAre(1u, 49u));
    EXPECT_EQ(map->annotations().size(), 50u);
    EXPECT_THAT(driver.screen(), ::testing::HasSubstr("  pin 热点49\n"));

    map->removeAnnotations(map->annotations());
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_EQ(map->viewForAnnotation(*hotspots[7]), nullptr);
    EXPECT_THAT(driver.screen(), ::testing::Not(::testing::HasSubstr("pin ")));
    map->addAnnotation(hotspots[7]);
    EXPECT_EQ(map->annotations().size(), 1u);
}

// Location access refused while the map shows the user: the fix goes, so the user's location
// leaves the visible annotations, and the delegate hears of it; a new fix brings it back.
TEST_F(MapViewTest, LosingTheLocationTakesTheUserOffTheMap) {
    map->setRegion({{30.66, 104.06}, {0.01, 0.01}});
    // The user is not shown yet, so the failure is ignored and the delegate not told.
    map->failToLocateUser("off");
    EXPECT_EQ(delegate.failures, 0) << "not shown: nothing to fail";
    map->setShowsUserLocation(true);
    map->updateUserLocation({30.66, 104.06}, kStart);
    ASSERT_EQ(map->annotationsInMapRect(map->visibleMapRect()).size(), 1u);
    EXPECT_THAT(driver.screen(), ::testing::HasSubstr("pin 当前位置"));
    // A failure while the user is shown clears the fix and tells the delegate once.
    map->failToLocateUser("off");
    EXPECT_EQ(delegate.failures, 1);
    EXPECT_FALSE(map->userLocation().location().has_value());
    EXPECT_TRUE(map->annotationsInMapRect(map->visibleMapRect()).empty());
    EXPECT_FALSE(map->isUserLocationVisible());
    EXPECT_THAT(driver.screen(), ::testing::Not(::testing::HasSubstr("当前位置")));
    // A later fix, stamped kStart + 1, puts the user back into the visible rect.
    map->updateUserLocation({30.661, 104.06}, kStart + 1);
    EXPECT_EQ(map->annotationsInMapRect(map->visibleMapRect()).size(), 1u);
}

TEST_F(MapViewTest, TheUserLocationIsAnAnnotationWhileShownAndForgotOtherwise) {
    // Showing the user adds the user-location annotation at once, before any fix.
    map->setShowsUserLocation(true);
    EXPECT_EQ(map->annotations().size(), 1u);
    EXPECT_FALSE(map->userLocation().location().has_value());
    map->updateUserLocation({30.66, 104.06}, kStart);
    ASSERT_TRUE(map->userLocation().location().has_value());
    EXPECT_EQ(map->userLocation().location()->timestamp, kStart);
    map->setShowsUserLocation(false);
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_FALSE(map->userLocation().location().has_value());
    // Fixes that arrive while the user is hidden are dropped, not kept for later.
    map->updateUserLocation({30.66, 104.06}, kStart);
    EXPECT_FALSE(map->userLocation().location().has_value());
}

}  // namespace
}  // namespace ui::testing
