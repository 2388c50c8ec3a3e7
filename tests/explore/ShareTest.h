#pragma once

#include "ExploreTest.h"

#include "MicroblogServiceFake.h"
#include "PointsLedger.h"

#include "ApplicationDelegate.h"
#include "NavigationController.h"
#include "ShareResultHandler.h"
#include "ShareViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace explore_test {

// Hands every address another app opens in the application to the share-result handler, as the
// application delegate does after its payment handling.
class OpenedURLRouter : public ui::ApplicationDelegate {
public:
    explicit OpenedURLRouter(ShareResultHandler& handler) : handler_(handler) {}
    bool applicationOpenURL(ui::Application&, const std::string& url, const std::string& sourceApplication,
                            const fnd::Value&) override {
        return handler_.handleOpenURL(url, sourceApplication);
    }

private:
    ShareResultHandler& handler_;
};

// The share screen in its navigation controller as the window's root, the share-result handler as
// its delegate and behind the application's opened addresses, and the lab's microblog service.
class ShareTest : public ExploreTest {
protected:
    ShareTest();
    void addSettings(lab::DeploymentSettings& settings) const override;
    void SetUp() override;
    void TearDown() override;

    // Builds and shows the share screen.
    void open();
    // Chooses `button` on the sheet of the social app now shown (its title `app`), then lets the
    // app's answer arrive.
    void answerInApp(const std::string& app, const std::string& button);
    // The channels ("st") of the share rewards sent to the points account, oldest first.
    std::vector<std::string> rewards() const;
    // Waits for the `count`-th reward's answer (the points account's alert) and closes it.
    void acknowledgeReward(std::size_t count);
    ui::ViewController* top() const { return navigation->topViewController(); }

    lab::MicroblogServiceFake microblog;
    lab::PointsLedger ledger{ownService};
    ShareResultHandler handler;
    OpenedURLRouter router{handler};
    std::shared_ptr<ShareViewController> share;
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace explore_test
