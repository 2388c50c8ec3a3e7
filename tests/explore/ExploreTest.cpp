/*
 * Prepares and restores the shared state that the Explore and share tests run on. SetUp binds the
 * main loop to the test's thread under virtual time and drains queued work. It resets defaults,
 * account and kit records, and lays the lab settings over the bundle's deployment file through an
 * overlay file, then builds a key window holding the shared toast. TearDown takes the window down,
 * lets the toast's timer run out and returns to real time. The helpers read the toast, the top
 * alert and the own service's received operations, and spin the loop until a condition holds.
 */
#include "ExploreTest.h"

#include "AlertView.h"
#include "Application.h"
#include "CaptiveNetwork.h"
#include "Clock.h"
#include "Device.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "KitStarts.h"
#include "LoginAccountUtil.h"
#include "NavigationBarAppearance.h"
#include "OfferWallCalls.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "Screen.h"
#include "Settings.h"
#include "UserDefaults.h"
#include "WaitView.h"

#include "LabCA.h"

#include <chrono>
#include <fstream>

namespace explore_test {

void ExploreTest::SetUp() {
    fnd::RunLoop::main();
    ASSERT_TRUE(fnd::RunLoop::isMainThread());
    fnd::Clock::useVirtualTime(kStart);
    // runOnce(0) waits for nothing, so this only drains work already queued before the test
    // begins.
    while (fnd::RunLoop::main().runOnce(0)) {
    }
    fnd::UserDefaults::resetStandard();

    lab::DeploymentSettings settings;
    // The lab CA goes in before the tracking server and the own service add theirs. The test's
    // virtual addSettings runs last, so its values lay over the lab's.
    settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
    tracking.addSettings(settings);
    ownService.addSettings(settings);
    settings.set("/network/wifiInterface", "lo");
    addSettings(settings);
    const std::string overlay = home.path("lab-settings.json");
    // Written into the temporary home so that Settings can overlay it on the bundle's deployment
    // file, which is loaded next.
    std::ofstream(overlay) << settings.text();
    fnd::Settings::load(std::string(TIVORO_BUNDLE_DIR) + "/deployment.json");
    fnd::Settings::overlay(overlay);

    LoginAccountUtil::resetCache();
    kits::KitStarts::clear();
    kits::OfferWallCalls::clear();
    InstanceObject::setBindPhoneString(std::nullopt);
    InstanceObject::setFlagInt(0);
    InstanceObject::setRegisterFlagInt(-1);
    imageCache_.emplace(ImageCacheQueue::sharedCache().diskCachePath());

    ui::Application::sharedApplication().reset();
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().setFourInch(true);
    ui::NavigationBarAppearance::shared().reset();
    net::CaptiveNetwork::shared().setSSIDOverride("HomeNet");
    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);

    // The window is built only after the application, device, screen and bar appearance are reset,
    // so it starts from those fresh values.
    window = ui::Window::make();
    window->addSubview(WaitView::shareWaitView());
    window->makeKeyAndVisible();
}

void ExploreTest::TearDown() {
    if (window) {
        // The root is cleared and any first responder resigns while the window still exists,
        // before the window itself is released.
        window->setRootViewController(nullptr);
        if (ui::View* responder = window->firstResponder()) responder->resignFirstResponder();
    }
    window.reset();
    // Lets the work queued by taking the window down run while the virtual clock and this loop
    // still belong to the test.
    driver.settle();
    const auto toastView = WaitView::shareWaitView();
    toastView->removeFromSuperview();
    // A toast still waiting to dismiss gets five virtual seconds, so its timer can fire before
    // real time returns.
    if (toastView->hasDismissTimer()) fnd::Clock::advance(5);
    ui::Application::sharedApplication().reset();
    net::Reachability::setStatusOverride(std::nullopt);
    net::CaptiveNetwork::shared().clearSSIDOverride();
    imageCache_.reset();
    // Comes last, after every step that advances the virtual clock.
    fnd::Clock::useRealTime();
}

bool ExploreTest::spinUntil(const std::function<bool()>& condition, double limit) {
    // The limit is counted on the steady clock, not on fnd::Clock, so virtual time standing still
    // cannot stretch the wait. Each pass runs the loop for at most 0.02 s; with a limit of 2 s,
    // that is about 100 checks when every pass waits its full time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        fnd::RunLoop::main().runOnce(0.02);
    }
    return true;
}

void ExploreTest::show(std::shared_ptr<ui::ViewController> root) {
    window->setRootViewController(std::move(root));
    driver.settle();
}

std::string ExploreTest::toast() {
    const auto shared = WaitView::shareWaitView();
    return shared->isHidden() ? std::string() : shared->label()->text();
}

std::string ExploreTest::alertMessage() {
    // The cast gives null both when no popup shows and when the top popup is not an alert, such as
    // a sheet. Either way the result is an empty string.
    const auto* alert = dynamic_cast<const ui::AlertView*>(ui::Application::sharedApplication().topPopup());
    return alert ? alert->message() : std::string();
}

std::vector<std::string> ExploreTest::operations() const {
    std::vector<std::string> names;
    for (const auto& envelope : ownService.envelopes()) names.push_back(envelope.operation);
    return names;
}

}  // namespace explore_test
