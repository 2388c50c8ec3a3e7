/*
 * Builds the common ground for shop tests: fresh defaults, a virtual clock set to kStart, a
 * settings overlay pointing the service addresses at the lab fakes over the bundled deployment
 * settings, cleared account caches, the hotspot as current network, and a key window holding the
 * shared wait view. Helpers then turn the main run loop (spinUntil, tick), put screens into a
 * navigation stack, and read state back: the top alert, the toast text, defaults, and the
 * operations and parameters the own service received. TearDown empties the window before resetting
 * the shared objects and switches the clock back to real time last.
 */
#include "ShopTest.h"

#include "AccountConfigUtil.h"
#include "Application.h"
#include "CaptiveNetwork.h"
#include "Clock.h"
#include "Device.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "Json.h"
#include "LoginAccountUtil.h"
#include "NavigationBarAppearance.h"
#include "NotificationCenter.h"
#include "PointsAccount.h"
#include "ProvinceMapper.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "Screen.h"
#include "Settings.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"
#include "ViewController.h"
#include "WaitView.h"

#include "DeploymentSettings.h"
#include "LabCA.h"

#include <chrono>
#include <fstream>

namespace shop_test {

ShopTest::ShopTest() : statistics(lab::LabCA::shared()) {}

void ShopTest::SetUp() {
    fnd::UserDefaults::resetStandard();
    // Asked for before the check below, which requires this thread to be the main one.
    fnd::RunLoop::main();
    ASSERT_TRUE(fnd::RunLoop::isMainThread());
    fnd::Clock::useVirtualTime(kStart);
    // Runs queued work without waiting until a pass reports nothing done, under the virtual clock
    // just set.
    while (fnd::RunLoop::main().runOnce(0)) {
    }

    lab::DeploymentSettings settings;
    settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
    // Each fake writes its own addresses into the same overlay.
    for (const lab::Fake* fake :
         std::initializer_list<const lab::Fake*>{&gateway, &balance, &statistics, &tracking, &ownService})
        fake->addSettings(settings);
    settings.set("/update/baseUrl", "http://127.0.0.1:9");
    settings.set("/network/wifiInterface", "lo");
    settings.set("/activity/bridgeHosts", std::vector<std::string>{"127.0.0.1", kTrustedHost});
    const std::string overlay = home.path("lab-settings.json");
    // The overlay is written to the test home and applied after the bundled file is loaded.
    std::ofstream(overlay) << settings.text();
    fnd::Settings::load(std::string(TIVORO_BUNDLE_DIR) + "/deployment.json");
    fnd::Settings::overlay(overlay);

    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    ProvinceMapper::FreeInstance();
    InstanceObject::setBindPhoneString(std::nullopt);
    // Held in an optional so TearDown can drop it with reset().
    imageCache_.emplace(ImageCacheQueue::sharedCache().diskCachePath());

    ui::Application::sharedApplication().reset();
    ui::Device::currentDevice().reset();
    ui::Screen::mainScreen().setFourInch(true);
    ui::NavigationBarAppearance::shared().reset();
    setSSID(VelantraWifi::kHotspotSSID);
    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);

    window = ui::Window::make();
    // The shared wait view lives in this window; toast() reads its label.
    window->addSubview(WaitView::shareWaitView());
    window->makeKeyAndVisible();
}

void ShopTest::TearDown() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    // The screens are detached and the responder let go before the window is dropped.
    if (window) {
        window->setRootViewController(nullptr);
        if (ui::View* responder = window->firstResponder()) responder->resignFirstResponder();
    }
    navigation.reset();
    window.reset();
    driver.settle();
    const auto toastView = WaitView::shareWaitView();
    toastView->removeFromSuperview();
    // A pending dismiss timer is run out on the virtual clock while it is still in use.
    if (toastView->hasDismissTimer()) fnd::Clock::advance(10);
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    // Wifi state is reset only when a state file is set.
    if (!wifi.stateFile().empty()) {
        wifi.resetVelantraWifiState();
        wifi.setUsername(std::nullopt);
        wifi.setLogoffUrl(std::nullopt);
    }
    InstanceObject::setBindPhoneString(std::nullopt);
    ui::Application::sharedApplication().reset();
    net::Reachability::setStatusOverride(std::nullopt);
    net::CaptiveNetwork::shared().clearSSIDOverride();
    imageCache_.reset();
    fnd::Clock::useRealTime();
}

// Measures real time, not the virtual clock; the condition is checked before each pass, and each
// pass waits at most 0.02 s. With limit 1 and nothing arriving, about 50 passes run and the result
// is false.
bool ShopTest::spinUntil(const std::function<bool()>& condition, double limit) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        fnd::RunLoop::main().runOnce(0.02);
    }
    return true;
}

// Advances in one-second steps, not one jump: tick(3) calls advance(1) three times; zero or less
// does nothing.
void ShopTest::tick(int seconds) {
    for (int i = 0; i < seconds; ++i) fnd::Clock::advance(1);
}

// Gives the stack [root, screen]; settling between the two steps lets the root appear before the
// push.
void ShopTest::push(std::shared_ptr<ui::ViewController> screen) {
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("root");
    navigation = std::make_shared<ui::NavigationController>(root);
    window->setRootViewController(navigation);
    driver.settle();
    navigation->pushViewController(std::move(screen), false);
    driver.settle();
}

void ShopTest::setSSID(std::optional<std::string> ssid) {
    net::CaptiveNetwork::shared().setSSIDOverride(std::move(ssid));
}

void ShopTest::bindPhone(const std::string& phone) {
    ASSERT_TRUE(LoginAccountUtil::saveBindPhone(phone));
    ASSERT_EQ(InstanceObject::bindPhoneString(), phone);
}

// Null when no popup is shown or the top one is not an alert.
ui::AlertView* ShopTest::alert() {
    return dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
}

std::string ShopTest::toast() {
    const auto shared = WaitView::shareWaitView();
    return shared->isHidden() ? std::string() : shared->label()->text();
}

fnd::Value ShopTest::defaultsValue(const std::string& key) {
    return fnd::UserDefaults::standardUserDefaults().objectForKey(key);
}

std::vector<std::string> ShopTest::operations() const {
    std::vector<std::string> names;
    for (const auto& envelope : ownService.envelopes()) names.push_back(envelope.operation);
    return names;
}

// Later matching envelopes overwrite earlier ones, so the last one's "ex" wins; one whose JSON
// fails to parse keeps the value before it, and with no match an empty Value is returned.
fnd::Value ShopTest::lastParameters(const std::string& operation) const {
    fnd::Value parameters;
    for (const auto& envelope : ownService.envelopes()) {
        if (envelope.operation != operation) continue;
        if (const auto request = fnd::Json::parse(envelope.json)) parameters = (*request)["ex"];
    }
    return parameters;
}

void ShopTest::useSettingsOf(const lab::Fake& fake) {
    lab::DeploymentSettings settings;
    fake.addSettings(settings);
    // Named after the fake, so overlays of different fakes do not overwrite each other's file.
    const std::string overlay = home.path(fake.name() + "-settings.json");
    std::ofstream(overlay) << settings.text();
    fnd::Settings::overlay(overlay);
}

void ShopTest::routeThrough(const lab::AnswerDroppingProxy& proxy, const std::string& pointer) {
    lab::DeploymentSettings settings;
    proxy.describe(settings, pointer);
    const std::string overlay = home.path("proxy" + std::to_string(proxy.port()) + "-settings.json");
    std::ofstream(overlay) << settings.text();
    fnd::Settings::overlay(overlay);
}

// An empty array when no list is stored.
std::vector<fnd::Value> ShopTest::accountList() {
    return AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{});
}

// Each counter sits behind its own shared_ptr, so the returned pointer stays valid as counters_
// grows; removeObserver(this) in TearDown ends the counting.
int* ShopTest::countPosts(const std::string& name) {
    counters_.push_back(std::make_shared<int>(0));
    int* counter = counters_.back().get();
    fnd::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                         [counter](const fnd::Notification&) { ++*counter; });
    return counter;
}

}  // namespace shop_test
