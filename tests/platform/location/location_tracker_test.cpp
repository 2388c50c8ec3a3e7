#include "LocationTracker.h"
#include "LocationTrackerDelegate.h"
#include "LocationSource.h"

#include "RunLoop.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Update {
    loc::Location newLocation;
    std::optional<loc::Location> oldLocation;
};

class RecordingDelegate : public loc::LocationTrackerDelegate {
public:
    void didUpdateToLocation(loc::LocationTracker&, const loc::Location& newLocation,
                             const std::optional<loc::Location>& oldLocation) override {
        updates.push_back({newLocation, oldLocation});
    }
    void didLoseLocation(loc::LocationTracker&) override { ++losses; }
    std::vector<Update> updates;
    int losses = 0;
};

void drainLoop() {
    while (fnd::RunLoop::current().runOnce(0)) {
    }
}

// Beijing, and points about 500 m and 1500 m north of it.
constexpr loc::Coordinate kStart{39.9042, 116.4074};
constexpr loc::Coordinate kNear{39.9087, 116.4074};
constexpr loc::Coordinate kFar{39.9177, 116.4074};

class LocationTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::loadText("{}");
        loc::LocationSource::shared().clearOverride();
        tracker.setDelegate(&delegate);
    }
    void TearDown() override { loc::LocationSource::shared().clearOverride(); }

    RecordingDelegate delegate;
    loc::LocationTracker tracker;
};

TEST_F(LocationTrackerTest, ReportsTheSettingsFixOnALaterLoopPass) {
    fnd::Settings::loadText(R"({"location": {"latitude": 39.9042, "longitude": 116.4074}})");
    tracker.startUpdatingLocation();
    EXPECT_TRUE(delegate.updates.empty());
    drainLoop();
    ASSERT_EQ(delegate.updates.size(), 1u);
    EXPECT_EQ(delegate.updates[0].newLocation.coordinate(), kStart);
    EXPECT_FALSE(delegate.updates[0].oldLocation.has_value());
    ASSERT_TRUE(tracker.location().has_value());
    EXPECT_EQ(tracker.location()->coordinate(), kStart);
}

TEST_F(LocationTrackerTest, WithoutAnyPositionNothingIsReported) {
    fnd::Settings::loadText(R"({"location": {"latitude": 39.9}})");
    tracker.startUpdatingLocation();
    drainLoop();
    EXPECT_TRUE(delegate.updates.empty());
    EXPECT_FALSE(tracker.location().has_value());
}

TEST_F(LocationTrackerTest, DistanceFilterDropsMovesShorterThanItAndCountsFromTheLastReport) {
    tracker.setDistanceFilter(1000);
    loc::LocationSource::shared().setCoordinate(kStart);
    tracker.startUpdatingLocation();
    drainLoop();
    loc::LocationSource::shared().setCoordinate(kNear);
    drainLoop();
    ASSERT_EQ(delegate.updates.size(), 1u);
    loc::LocationSource::shared().setCoordinate(kFar);
    drainLoop();
    ASSERT_EQ(delegate.updates.size(), 2u);
    EXPECT_EQ(delegate.updates[1].newLocation.coordinate(), kFar);
    ASSERT_TRUE(delegate.updates[1].oldLocation.has_value());
    EXPECT_EQ(delegate.updates[1].oldLocation->coordinate(), kStart);
}

TEST_F(LocationTrackerTest, WithoutFilterEveryMoveIsReported) {
    loc::LocationSource::shared().setCoordinate(kStart);
    tracker.startUpdatingLocation();
    loc::LocationSource::shared().setCoordinate(kNear);
    drainLoop();
    ASSERT_EQ(delegate.updates.size(), 2u);
    EXPECT_EQ(delegate.updates[1].newLocation.coordinate(), kNear);
}

TEST_F(LocationTrackerTest, StoppedOrDestroyedTrackersHearNothingMore) {
    loc::LocationSource::shared().setCoordinate(kStart);
    tracker.startUpdatingLocation();
    drainLoop();
    tracker.stopUpdatingLocation();
    loc::LocationSource::shared().setCoordinate(kFar);
    drainLoop();
    EXPECT_EQ(delegate.updates.size(), 1u);

    RecordingDelegate other;
    {
        loc::LocationTracker shortLived;
        shortLived.setDelegate(&other);
        shortLived.startUpdatingLocation();
    }
    drainLoop();
    EXPECT_TRUE(other.updates.empty());
}

// Taking the position away is reported once, as lost; the tracker keeps the last fix, and the next
// position is reported whatever its distance from that fix.
TEST_F(LocationTrackerTest, TakingThePositionAwayIsReportedAsLost) {
    tracker.setDistanceFilter(1000);
    loc::LocationSource::shared().setCoordinate(kStart);
    tracker.startUpdatingLocation();
    drainLoop();
    loc::LocationSource::shared().setCoordinate(std::nullopt);
    loc::LocationSource::shared().setCoordinate(std::nullopt);
    drainLoop();
    EXPECT_EQ(delegate.updates.size(), 1u);
    EXPECT_EQ(delegate.losses, 1);
    EXPECT_FALSE(loc::LocationSource::shared().currentCoordinate().has_value());
    EXPECT_EQ(tracker.location()->coordinate(), kStart);

    loc::LocationSource::shared().setCoordinate(kNear);
    drainLoop();
    ASSERT_EQ(delegate.updates.size(), 2u);
    EXPECT_EQ(delegate.updates[1].newLocation.coordinate(), kNear);
}

// A phone's location manager started again reports where the device is, moved or not.
TEST_F(LocationTrackerTest, StartingAgainReportsTheCurrentFixAgain) {
    loc::LocationSource::shared().setCoordinate(kStart);
    tracker.startUpdatingLocation();
    drainLoop();
    tracker.stopUpdatingLocation();
    tracker.startUpdatingLocation();
    drainLoop();
    ASSERT_EQ(delegate.updates.size(), 2u);
    EXPECT_EQ(delegate.updates[1].newLocation.coordinate(), kStart);
    EXPECT_EQ(delegate.losses, 0);
}

TEST(LocationTest, DistanceIsGreatCircleMetres) {
    const loc::Location beijing(39.9042, 116.4074);
    const loc::Location shanghai(31.2304, 121.4737);
    EXPECT_NEAR(beijing.distanceFromLocation(shanghai), 1067000, 5000);
    EXPECT_NEAR(beijing.distanceFromLocation(loc::Location(kFar, 0)), 1500, 10);
    EXPECT_DOUBLE_EQ(beijing.distanceFromLocation(beijing), 0);
}

}  // namespace
