#include "AppKeyOfferWall.h"
#include "AppSwitch.h"
#include "OfferWallCalls.h"
#include "PointsOfferWall.h"
#include "PublisherOfferWall.h"

#include "Application.h"
#include "Popup.h"

#include "RunLoop.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// The kits' own screens and the other applications they hand over to are openings outside the
// application, told to its observer (the shell prints them) the moment they show.
class OutsideOpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main();
        application().reset();
        application().setOutsideOpeningObserver([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        application().setOutsideOpeningObserver(nullptr);
        application().reset();
        kits::OfferWallCalls::clear();
    }
    static ui::Application& application() { return ui::Application::sharedApplication(); }

    std::vector<std::string> lines;
};

TEST_F(OutsideOpeningTest, OfferWallsAndHandOffsToOtherApplicationsSayWhatOpened) {
    kits::PointsOfferWall::start("app", "secret");
    kits::PublisherOfferWall::loadOfferWall();
    EXPECT_TRUE(lines.empty());  // setting a wall up shows nothing yet

    kits::PointsOfferWall::showOffers({}, {});
    kits::PublisherOfferWall::showOfferWall(1.0);
    kits::AppKeyOfferWall::showWall(nullptr);
    int chosen = 0;
    kits::AppSwitch::show("微信", "分享给好友：赶紧加入我们吧！", {"发送"}, [&](int button) { chosen = button; });
    ASSERT_NE(application().topPopup(), nullptr);
    application().topPopup()->pressButton(application().topPopup()->cancelButtonIndex());

    EXPECT_EQ(chosen, -1);
    EXPECT_THAT(lines, ElementsAre("(opened outside the application: the offer wall pointswall)",
                                   "(opened outside the application: the offer wall publisherwall)",
                                   "(opened outside the application: the offer wall appkeywall)",
                                   "(opened outside the application: 微信)"));
}

}  // namespace
