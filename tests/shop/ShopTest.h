#pragma once

#include "LoopSpin.h"
#include "MadeFolder.h"
#include "TemporaryHome.h"

#include "AnswerDroppingProxy.h"
#include "HotspotGateway.h"
#include "OwnServiceFake.h"
#include "StatisticsServiceFake.h"
#include "TimeCardBalanceService.h"
#include "TrackingServer.h"

#include "AlertView.h"
#include "Driver.h"
#include "NavigationController.h"
#include "Value.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shop_test {

// The ground of the time-card and points screens: a fresh container root, virtual time with the
// test's thread as the main loop's thread, a key window with the shared toast, the device on the
// "Velantra" SSID with Wi-Fi internet, and the bundle's deployment settings with the lab's fakes
// laid over them (the activity pages' allow-list holds "127.0.0.1" and "partner.example").
class ShopTest : public ::testing::Test {
protected:
    // Tuesday 14 November 2023, 22:13:20 UTC.
    static constexpr double kStart = 1'700'000'000.0;
    static constexpr const char* kMobile = "13301234567";
    static constexpr const char* kTrustedHost = "partner.example";

    ShopTest();
    void SetUp() override;
    void TearDown() override;

    static bool spinUntil(const std::function<bool()>& condition, double limit = test_support::kWaitLimitSeconds);
    void settle() { driver.settle(); }
    // `seconds` one-second steps of virtual time.
    static void tick(int seconds = 1);
    // Shows `screen` pushed on a navigation controller over a plain root screen, as a tab pushes it.
    void push(std::shared_ptr<ui::ViewController> screen);
    static void setSSID(std::optional<std::string> ssid);
    static void bindPhone(const std::string& phone);
    static ui::AlertView* alert();
    static std::string toast();
    static fnd::Value defaultsValue(const std::string& key);
    // The operations the own service received, oldest first.
    std::vector<std::string> operations() const;
    // The "ex" parameters of the last envelope of `operation`.
    fnd::Value lastParameters(const std::string& operation) const;
    // Lays the settings of `fake` (one the fixture does not start) over the deployment settings.
    void useSettingsOf(const lab::Fake& fake);
    // Sends what goes to the service under the settings' `pointer` ("/service", "/payment")
    // through `proxy`.
    void routeThrough(const lab::AnswerDroppingProxy& proxy, const std::string& pointer);
    // The account list file's entries.
    static std::vector<fnd::Value> accountList();
    // Counts the notifications named `name` posted from now on.
    int* countPosts(const std::string& name);

    test_support::TemporaryHome home;
    lab::HotspotGateway gateway;
    lab::TimeCardBalanceService balance;
    lab::StatisticsServiceFake statistics;
    lab::TrackingServer tracking;
    lab::OwnServiceFake ownService;

    ui::WindowPtr window;
    ui::Driver driver;
    std::shared_ptr<ui::NavigationController> navigation;

private:
    std::vector<std::shared_ptr<int>> counters_;
    // The shared image cache's folder, made afresh for each test.
    std::optional<test_support::MadeFolder> imageCache_;
};

}  // namespace shop_test
