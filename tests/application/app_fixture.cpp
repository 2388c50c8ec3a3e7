#include "app_fixture.h"

#include "MainViewController.h"
#include "RoamingManager.h"
#include "ZentravoAppDelegate.h"
#include "ZentravoViewController.h"

#include "Application.h"
#include "CBStore.h"
#include "CBStoreBase.h"
#include "InstanceObject.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace app_test {

AppTest::AppTest() : welcome(ownService, tracking) {}

void AppTest::SetUp() {
    ScreenTest::SetUp();
    InstanceObject::setRoamingDisableInt(-1);
    InstanceObject::setRegisterFlagInt(-1);
    InstanceObject::setRefreashInt(-1);
    InstanceObject::setFlagInt(0);
}

void AppTest::TearDown() {
    quit();
    ScreenTest::TearDown();
}

void AppTest::launch(const fnd::Value& options) {
    quit();
    delegate_ = std::make_unique<ZentravoAppDelegate>();
    ui::Application& application = ui::Application::sharedApplication();
    application.setDelegate(delegate_.get());
    application.launch(options);
    settle();
}

void AppTest::launchToTabs() {
    store("version", kVersion);
    launch();
    ASSERT_TRUE(root().hasTabs());
    ASSERT_NE(connectionScreen(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return connectionScreen()->isWatching(); }));
}

void AppTest::quit() {
    if (!delegate_) return;
    // The roaming set-up reads the phone book's patterns on a worker, and image downloads run as
    // background tasks: let them end within this start, so that none writes into the next start's
    // files or into a home the test removes.
    EXPECT_TRUE(spinUntil([] { return !RoamingManager::shardInstance().supportedSSIDsPending(); }));
    if (ZentravoViewController* connection = connectionScreen()) {
        EXPECT_TRUE(spinUntil([&] { return connection->pendingDownloads() == 0; }));
    }
    EXPECT_TRUE(spinUntil([&] { return root().pendingDownloads() == 0; }));
    EXPECT_TRUE(awaitExchanges());
    ui::Application& application = ui::Application::sharedApplication();
    application.resignActive();
    delegate_->window()->setRootViewController(nullptr);
    application.setDelegate(nullptr);
    delegate_.reset();
    settle();
    // The next launch is a new process: the store is no observer of the payment queue there until
    // the root screen makes it one again, and the queue is read again then.
    CBStore::sharedInstance().store().releaseStore();
    application.reset();
}

MainViewController& AppTest::root() {
    return *delegate_->mainViewController();
}

ZentravoViewController* AppTest::connectionScreen() {
    if (!delegate_ || !root().hasTabs()) return nullptr;
    auto* navigation = dynamic_cast<ui::NavigationController*>(root().viewControllers().front().get());
    return navigation ? dynamic_cast<ZentravoViewController*>(navigation->viewControllers().front().get()) : nullptr;
}

void AppTest::store(const std::string& key, fnd::Value value) {
    fnd::UserDefaults::standardUserDefaults().setObject(key, std::move(value));
}

}  // namespace app_test
