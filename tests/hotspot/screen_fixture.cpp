/*
 * Implements the screen fixtures. ScreenTest points every service at lab fakes, runs the app on a
 * virtual clock and a real main run loop, and restores the shared singletons afterwards.
 * ConnectionTest adds the connection screen inside a navigation controller. SetUp goes in this
 * order: run loop, clock, settings overlay, cache resets, device and network state, then the
 * window. TearDown undoes this in reverse, waiting for toasts, workers and curl transfers before
 * time returns to real.
 */
#include "screen_fixture.h"

#include "FreeWorkers.h"

#include "AccountConfigUtil.h"
#include "Application.h"
#include "CaptiveNetwork.h"
#include "Clock.h"
#include "CurlMulti.h"
#include "Device.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "KeyedArchive.h"
#include "KitStarts.h"
#include "LoginAccountUtil.h"
#include "NavigationBarAppearance.h"
#include "OfferWallCalls.h"
#include "ProvinceMapper.h"
#include "Reachability.h"
#include "RoamingManager.h"
#include "RunLoop.h"
#include "Screen.h"
#include "Settings.h"
#include "VelantraWifi.h"
#include "WaitView.h"
#include "ZentravoViewController.h"

#include "DeploymentSettings.h"
#include "LabCA.h"

#include <chrono>
#include <fstream>

namespace screen_test {

// Members are built in declaration order, so ownService and tracking must be declared before
// homePage, ads and notices, which take them.
ScreenTest::ScreenTest()
    : statistics(lab::LabCA::shared()),
      passwordService(lab::LabCA::shared()),
      hotspotDatabase(lab::LabCA::shared()),
      homePage(ownService, tracking),
      ads(ownService, tracking),
      notices(ownService) {}

void ScreenTest::SetUp() {
    // Creates the main loop on this thread first, so the isMainThread check holds.
    fnd::RunLoop::main();
    ASSERT_TRUE(fnd::RunLoop::isMainThread());
    fnd::Clock::useVirtualTime(kStart);
    // Drains events left queued from earlier tests without waiting.
    while (fnd::RunLoop::main().runOnce(0)) {
    }

    lab::DeploymentSettings settings;
    settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
    for (const lab::Fake* fake : std::initializer_list<const lab::Fake*>{
             &gateway, &balance, &statistics, &passwordService, &hotspotDatabase, &tracking, &ownService})
        fake->addSettings(settings);
    settings.set("/update/baseUrl", "http://127.0.0.1:9");
    settings.set("/payment/baseUrl", "http://127.0.0.1:9");
    settings.set("/network/wifiInterface", "lo");
    const std::string overlay = home.root() + "/lab-settings.json";
    // The temporary stream is flushed and closed at the end of this statement, before overlay()
    // reads the file.
    std::ofstream(overlay) << settings.text();
    fnd::Settings::load(std::string(TIVORO_BUNDLE_DIR) + "/deployment.json");
    // The overlay is applied after the bundled deployment file, so the lab values are layered over
    // it.
    fnd::Settings::overlay(overlay);

    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    ProvinceMapper::FreeInstance();
    kits::KitStarts::clear();
    kits::OfferWallCalls::clear();
    InstanceObject::setBindPhoneString(std::nullopt);
    imageCache_.emplace(ImageCacheQueue::sharedCache().diskCachePath());

    ui::Application::sharedApplication().reset();
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().setFourInch(true);
    ui::NavigationBarAppearance::shared().reset();
    // Every test starts on the hotspot SSID over Wi-Fi; tests move off it through setSSID.
    setSSID(VelantraWifi::kHotspotSSID);
    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);

    window = ui::Window::make();
    // The shared wait view is added to each new window, and toast() reads it.
    window->addSubview(WaitView::shareWaitView());
    window->makeKeyAndVisible();
}

void ScreenTest::TearDown() {
    if (window) {
        // The root is detached and any first responder resigned before the window is released.
        window->setRootViewController(nullptr);
        if (ui::View* responder = window->firstResponder()) responder->resignFirstResponder();
    }
    window.reset();
    driver.settle();
    // The shared toast outlives the test: let its timer run out.
    const auto toastView = WaitView::shareWaitView();
    toastView->removeFromSuperview();
    // Moves virtual time past the toast's duration, so its dismiss timer fires now rather than in
    // a later test.
    if (toastView->hasDismissTimer()) fnd::Clock::advance(ZentravoViewController::kToastSeconds + 1);
    // The shared hotspot login outlives the test: forget the login it may hold.
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    // The login is only cleared when the manager has a state file.
    if (!wifi.stateFile().empty()) {
        wifi.resetVelantraWifiState();
        wifi.setUsername(std::nullopt);
        wifi.setLogoffUrl(std::nullopt);
    }
    // And the shared roaming manager: forget its login and release what its set-up made. A release
    // leaves a read of the phone book's patterns under way (or one an earlier release left) to end on
    // its worker, which then writes the book's SSID cache: let it end before the home goes.
    RoamingManager& roaming = RoamingManager::shardInstance();
    if (roaming.connected()) roaming.resetVelantraRoamingState();
    roaming.releaseObject();
    // EXPECT rather than ASSERT, so a failure still lets the rest of TearDown restore the shared
    // state.
    EXPECT_TRUE(test_support::everyWorkerFree());
    EXPECT_TRUE(awaitExchanges());
    ui::Application::sharedApplication().reset();
    net::Reachability::setStatusOverride(std::nullopt);
    net::CaptiveNetwork::shared().clearSSIDOverride();
    imageCache_.reset();
    // Real time returns last, because the clock advance above needs virtual time.
    fnd::Clock::useRealTime();
}

bool ScreenTest::awaitExchanges() {
    return spinUntil([] { return fnd::CurlMulti::current().activeTransfers() == 0; });
}

bool ScreenTest::spinUntil(const std::function<bool()>& condition, double limit) {
    // The limit is measured on the steady wall clock, not fnd::Clock, so virtual time stays still
    // while the loop turns in 20 ms slices.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        fnd::RunLoop::main().runOnce(0.02);
    }
    return true;
}

void ScreenTest::show(std::shared_ptr<ui::ViewController> root) {
    window->setRootViewController(std::move(root));
    driver.settle();
}

void ScreenTest::setSSID(std::optional<std::string> ssid) {
    net::CaptiveNetwork::shared().setSSIDOverride(std::move(ssid));
}

void ScreenTest::setAccount(const std::string& userName, const std::string& city, const std::string& password) {
    const fnd::Value record =
        fnd::Value::dictionary({{"CFG_UserName", userName}, {"CFG_City", city}, {"CFG_Password", password}});
    // An ASSERT in a void helper returns only from setAccount; the calling test goes on.
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(record, AccountConfigUtil::GetDataFileName()));
    AccountConfigUtil::updateConfigDic();
}

std::string ScreenTest::toast() {
    const auto shared = WaitView::shareWaitView();
    // A hidden toast reads as an empty string.
    return shared->isHidden() ? std::string() : shared->label()->text();
}

void ConnectionTest::TearDown() {
    // Image downloads run as background tasks; let them end within this test.
    if (screen_) {
        // screen_ may be null if open() was never called or failed.
        EXPECT_TRUE(spinUntil([&] { return screen_->pendingDownloads() == 0; }));
    }
    screen_.reset();
    navigation_.reset();
    ScreenTest::TearDown();
}

void ConnectionTest::open() {
    screen_ = std::make_shared<ZentravoViewController>();
    navigation_ = std::make_shared<ui::NavigationController>(screen_);
    show(navigation_);
    // open() waits until the screen is watching, then until ownService has recorded both a
    // "home.page" and an "ad.get" envelope.
    ASSERT_TRUE(spinUntil([&] { return screen_->isWatching(); }));
    const auto received = [&](const std::string& operation) {
        for (const auto& envelope : ownService.envelopes()) {
            if (envelope.operation == operation) return true;
        }
        return false;
    };
    ASSERT_TRUE(spinUntil([&] { return received("home.page") && received("ad.get"); }));
}

void ConnectionTest::tick(int seconds) {
    // Advances one second at a time; tick(2) makes two 1-second steps rather than one 2-second
    // jump.
    for (int i = 0; i < seconds; ++i) fnd::Clock::advance(1);
}

void ConnectionTest::enterAccount(const std::string& account, const std::string& password) {
    // The home-area lookup of an account longer than 10 characters runs on a thread of its own: wait
    // for its answer, which sets the home area the dial button asks for.
    driver.typeInto("#account", account);
    ASSERT_TRUE(spinUntil([&] { return screen_->pendingLookups() == 0; }));
    driver.typeInto("#password", password);
    driver.pressReturn();
}

void ConnectionTest::dialAndWait() {
    driver.tap("#dial");
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().isActived(); }));
    settle();
}

}  // namespace screen_test
