#include "LocationManager.h"

#include "LocationSource.h"

#include "RunLoop.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char* kPlaces = R"({"location": {"placemarks": [
  {"latitude": 39.90, "longitude": 116.40, "radius": 60000, "administrativeArea": "北京市"},
  {"latitude": 39.12, "longitude": 117.20, "radius": 60000, "administrativeArea": "天津市"},
  {"latitude": 31.23, "longitude": 121.47, "radius": 60000, "administrativeArea": "上海市"},
  {"latitude": 30.00, "longitude": 100.00, "radius": 60000, "administrativeArea": ""}
]}})";

constexpr loc::Coordinate kBeijing{39.90, 116.40};
constexpr loc::Coordinate kBeijingNearby{39.905, 116.40};  // about 560 m north
constexpr loc::Coordinate kTianjin{39.12, 117.20};
constexpr loc::Coordinate kShanghai{31.23, 121.47};
constexpr loc::Coordinate kSea{20.0, 130.0};

void drainLoop() {
    while (fnd::RunLoop::current().runOnce(0)) {
    }
}

class LocationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::loadText(kPlaces);
        loc::LocationSource::shared().clearOverride();
    }
    void TearDown() override { loc::LocationSource::shared().clearOverride(); }

    static void moveTo(const loc::Coordinate& coordinate) { loc::LocationSource::shared().setCoordinate(coordinate); }
};

TEST_F(LocationManagerTest, BeforeTheFirstFixLocationIsZeroAndProvinceUnknown) {
    LocationManager manager;
    drainLoop();
    EXPECT_EQ(manager.currentLocation().coordinate(), (loc::Coordinate{0, 0}));
    EXPECT_EQ(manager.province(), std::nullopt);
    EXPECT_EQ(manager.locationManager().distanceFilter(), 1000);
}

TEST_F(LocationManagerTest, FirstFixIsStoredAndItsProvinceResolved) {
    fnd::Settings::loadText(R"({"location": {"latitude": 39.90, "longitude": 116.40, "placemarks": [
        {"latitude": 39.90, "longitude": 116.40, "radius": 60000, "administrativeArea": "北京市"}]}})");
    LocationManager manager;
    drainLoop();
    EXPECT_EQ(manager.currentLocation().coordinate(), kBeijing);
    EXPECT_EQ(manager.province(), "北京市");
}

TEST_F(LocationManagerTest, ProvinceIsLookedUpOnlyUntilKnown) {
    LocationManager manager;
    moveTo(kBeijing);
    drainLoop();
    ASSERT_EQ(manager.province(), "北京市");
    moveTo(kShanghai);
    drainLoop();
    EXPECT_EQ(manager.currentLocation().coordinate(), kShanghai);
    EXPECT_EQ(manager.province(), "北京市");
}

TEST_F(LocationManagerTest, QuickUpdatesEachGeocodeAndTheLastAnswerDecides) {
    LocationManager manager;
    moveTo(kBeijing);
    moveTo(kTianjin);
    drainLoop();
    EXPECT_EQ(manager.currentLocation().coordinate(), kTianjin);
    EXPECT_EQ(manager.province(), "天津市");
}

TEST_F(LocationManagerTest, FailedOrEmptyGeocodingLeavesTheProvinceUnknownUntilANextFix) {
    LocationManager manager;
    moveTo(kSea);
    drainLoop();
    EXPECT_EQ(manager.currentLocation().coordinate(), kSea);
    EXPECT_EQ(manager.province(), std::nullopt);
    moveTo(loc::Coordinate{30.0, 100.0});
    drainLoop();
    EXPECT_EQ(manager.province(), std::nullopt);
    moveTo(kShanghai);
    drainLoop();
    EXPECT_EQ(manager.province(), "上海市");
}

TEST_F(LocationManagerTest, MovesShorterThan1000MetresAreNotReported) {
    LocationManager manager;
    moveTo(kBeijing);
    drainLoop();
    moveTo(kBeijingNearby);
    drainLoop();
    EXPECT_EQ(manager.currentLocation().coordinate(), kBeijing);
}

TEST_F(LocationManagerTest, AnswersArrivingAfterDestructionAreDropped) {
    // The second manager is built in the first one's storage: an answer that still reached the
    // old address would land in it (and the sanitized build reports any access to freed memory).
    std::optional<LocationManager> slot;
    slot.emplace();
    moveTo(kBeijing);
    fnd::RunLoop::current().runOnce(0);  // the fix: Beijing's geocoding answer is now on its way
    slot.reset();
    moveTo(kSea);
    slot.emplace();
    drainLoop();
    EXPECT_EQ(slot->currentLocation().coordinate(), kSea);
    EXPECT_EQ(slot->province(), std::nullopt) << "Beijing's answer reached the manager that replaced its asker";
}

}  // namespace
