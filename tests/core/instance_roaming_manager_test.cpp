#include "RoamingManager.h"

#include "DataTestHome.h"

#include "AlertView.h"
#include "Application.h"
#include "CaptiveNetwork.h"
#include "Paths.h"
#include "PropertyList.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using core_test::DataTestHome;

class RoamingManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ui::Application::sharedApplication().reset(); }
    void TearDown() override {
        net::CaptiveNetwork::shared().clearSSIDOverride();
        ui::Application::sharedApplication().reset();
    }

    DataTestHome home;
    RoamingManager manager;
};

TEST_F(RoamingManagerTest, KnowsNoRoamingSSID) {
    net::CaptiveNetwork::shared().setSSIDOverride(std::string("PartnerRoam"));
    EXPECT_FALSE(manager.isRoamingWISPrSSID("PartnerRoam"));
    EXPECT_FALSE(manager.isRoamingWISPrSSID(""));
    EXPECT_EQ(manager.GetCurrentSSID(), "PartnerRoam");
    EXPECT_FALSE(manager.currentSSIDisRoaming());
    EXPECT_FALSE(manager.connected());
    EXPECT_EQ(manager.timeLeft(), -1);
    EXPECT_EQ(manager.getTimeLeftString(), std::nullopt);
}

TEST_F(RoamingManagerTest, CurrentSSIDFallsBackToTheLastOneRead) {
    net::CaptiveNetwork::shared().setSSIDOverride(std::string("Velantra"));
    EXPECT_EQ(manager.GetCurrentSSID(), "Velantra");
    net::CaptiveNetwork::shared().setSSIDOverride(std::nullopt);
    EXPECT_EQ(manager.GetCurrentSSID(), "Velantra");
}

TEST_F(RoamingManagerTest, LoginIsRefusedWithAnAlert) {
    EXPECT_FALSE(manager.Login("PartnerRoam", "13301234567@cdma.bj.corvanta.example", "secret"));
    auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Login fails");
    EXPECT_EQ(alert->message(), "Login failes,Not support current ssid");
}

TEST_F(RoamingManagerTest, SavedStateIsEmptyWithoutARoamingLogin) {
    manager.resetVelantraRoamingState();
    EXPECT_EQ(fnd::PropertyList::readFile(fnd::Paths::documentPath("roamingstate.plist")), fnd::Value::dictionary());
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey("timeBase"), "0");
}

}  // namespace
