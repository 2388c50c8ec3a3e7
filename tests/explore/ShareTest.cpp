/*
 * Drives the share screen for its tests. SetUp puts the URL router in as the application's
 * delegate after the base setup and sets the SDK scene to 0. open builds the screen with the
 * share-result handler as its delegate inside a navigation controller. answerInApp and
 * acknowledgeReward press popup buttons and let the results arrive, and rewards reads the channel
 * of each points request the own service received.
 */
#include "ShareTest.h"

#include "AlertView.h"
#include "Application.h"
#include "Json.h"
#include "LabCA.h"
#include "Popup.h"
#include "sdkCall.h"

namespace explore_test {

ShareTest::ShareTest() : microblog(lab::LabCA::shared()) {}

void ShareTest::addSettings(lab::DeploymentSettings& settings) const {
    microblog.addSettings(settings);
}

void ShareTest::SetUp() {
    ExploreTest::SetUp();
    // Set after the base SetUp, which resets the shared application.
    ui::Application::sharedApplication().setDelegate(&router);
    sdkCall::getinstance().setScene(0);
}

void ShareTest::TearDown() {
    // The screen and its navigation go before the base TearDown releases the window that shows
    // them.
    share.reset();
    navigation.reset();
    ExploreTest::TearDown();
}

void ShareTest::open() {
    share = std::make_shared<ShareViewController>();
    share->setDelegate(&handler);
    navigation = std::make_shared<ui::NavigationController>(share);
    show(navigation);
}

void ShareTest::answerInApp(const std::string& app, const std::string& button) {
    ui::Popup* sheet = ui::Application::sharedApplication().topPopup();
    ASSERT_NE(sheet, nullptr) << "no sheet of " << app;
    ASSERT_EQ(sheet->title(), app);
    driver.pressAlertButton(button);
    settle();
}

void ShareTest::acknowledgeReward(std::size_t count) {
    // Waits for both the count-th reward request and a popup, so that the press lands on the
    // points account's alert.
    ASSERT_TRUE(spinUntil([&] { return rewards().size() >= count && ui::Application::sharedApplication().topPopup(); }));
    driver.pressAlertButton("确定");
    settle();
}

std::vector<std::string> ShareTest::rewards() const {
    std::vector<std::string> channels;
    for (const auto& envelope : ownService.envelopes()) {
        if (envelope.operation != "point.up") continue;
        const auto request = fnd::Json::parse(envelope.json);
        // A body that does not parse is kept as "?", so there is still one entry per request.
        channels.push_back(request ? (*request)["ex"]["st"].stringValue() : "?");
    }
    return channels;
}

}  // namespace explore_test
