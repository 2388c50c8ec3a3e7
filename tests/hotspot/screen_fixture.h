#pragma once

#include "LoopSpin.h"
#include "MadeFolder.h"
#include "TestHome.h"

#include "AdGetHandler.h"
#include "HomePageHandler.h"
#include "HotspotDatabase.h"
#include "HotspotGateway.h"
#include "MessagePushHandler.h"
#include "OwnServiceFake.h"
#include "PasswordServiceFake.h"
#include "StatisticsServiceFake.h"
#include "TimeCardBalanceService.h"
#include "TrackingServer.h"

#include "Driver.h"
#include "NavigationController.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZentravoViewController;

namespace screen_test {

// The screens' test ground: a fresh container root, virtual time with the test's thread as the
// main loop's thread, a key window with the shared toast, the device on the "Velantra" SSID with
// Wi-Fi internet, and the bundle's deployment settings with the lab's fakes laid over them.
class ScreenTest : public ::testing::Test {
protected:
    // Tuesday 14 November 2023, 22:13:20 UTC.
    static constexpr double kStart = 1'700'000'000.0;
    // A mobile number of the operator (home area "bj", 北京) and a password that is not weak.
    static constexpr const char* kMobile = "13301234567";
    static constexpr const char* kMobileLogin = "13301234567@cdma.bj.corvanta.example";
    static constexpr const char* kPassword = "k9m2x7q";
    static constexpr const char* kTimeCard = "CH123456789";

    ScreenTest();
    void SetUp() override;
    void TearDown() override;

    // Spins the main loop (real time) until `condition` holds; false after `limit` seconds.
    static bool spinUntil(const std::function<bool()>& condition, double limit = test_support::kWaitLimitSeconds);
    // Spins the main loop until the exchanges started on it have ended, answered by the lab's fakes
    // while they are still up; false after the wait limit. An exchange left running past the end
    // of a test (or of a start) would end in the next one, and its answer or failure would reach
    // the shared instances there.
    static bool awaitExchanges();
    // Serves what is due on the main loop without moving time.
    void settle() { driver.settle(); }
    // Shows `root` as the window's root screen.
    void show(std::shared_ptr<ui::ViewController> root);
    static void setSSID(std::optional<std::string> ssid);
    // Makes the record the current account of the account store.
    static void setAccount(const std::string& userName, const std::string& city, const std::string& password);
    // The text of the shared toast while it shows; empty when hidden.
    static std::string toast();

    hotspot_test::TestHome home;
    lab::HotspotGateway gateway;
    lab::TimeCardBalanceService balance;
    lab::StatisticsServiceFake statistics;
    lab::PasswordServiceFake passwordService;
    lab::HotspotDatabase hotspotDatabase;
    lab::TrackingServer tracking;
    lab::OwnServiceFake ownService;
    lab::HomePageHandler homePage;
    lab::AdGetHandler ads;
    lab::MessagePushHandler notices;

    ui::WindowPtr window;
    ui::Driver driver;

private:
    // The shared image cache's folder, made afresh for each test.
    std::optional<test_support::MadeFolder> imageCache_;
};

// The connection screen inside a navigation controller, its watch thread running.
class ConnectionTest : public ScreenTest {
protected:
    void TearDown() override;

    // Builds the screen, waits until its watch thread ticks and its home-item and banner requests
    // have been answered.
    void open();
    ZentravoViewController& screen() { return *screen_; }
    // `seconds` one-second ticks of virtual time.
    void tick(int seconds = 1);
    // Types the account (waiting for the home-area lookup of a long one) and the password, then
    // closes the keyboard.
    void enterAccount(const std::string& account, const std::string& password);
    // Taps the dial button and spins until the login (or logoff) it started has ended.
    void dialAndWait();

    std::shared_ptr<ZentravoViewController> screen_;
    std::shared_ptr<ui::NavigationController> navigation_;
};

}  // namespace screen_test
