#pragma once

#include "LoopSpin.h"
#include "DelegateRecorder.h"
#include "TestHome.h"

#include "VelantraWifi.h"

#include "HotspotGateway.h"
#include "OwnServiceFake.h"
#include "StatisticsServiceFake.h"
#include "TimeCardBalanceService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace hotspot_test {

// The hotspot login's test ground: a fresh container root, virtual time with the test's thread as
// the main loop's thread, the device on the "Velantra" SSID with Wi-Fi internet, and deployment
// settings that point at the lab's gateway, balance service, statistics services and own service.
class HotspotTest : public ::testing::Test {
protected:
    static constexpr double kStart = 1'700'000'000.0;
    // A mobile account of the "bj" home area and its realm-qualified name.
    static constexpr const char* kMobile = "13301234567";
    static constexpr const char* kMobileLogin = "13301234567@cdma.bj.corvanta.example";
    static constexpr const char* kPassword = "Pw9!x&=y";
    static constexpr const char* kTimeCard = "CH123456789";
    static constexpr const char* kTimeCardLogin = "CH123456789@card.corvanta.example";

    void SetUp() override;
    void TearDown() override;

    // Makes the object and runs its set-up with the state file in Documents and the recorder.
    void start();
    // Makes `userName` (home area `city`) the current account of the account store.
    static void setAccount(const std::string& userName, const std::string& city, const std::string& password);
    static void setSSID(std::optional<std::string> ssid);

    // Starts a login and spins until it has ended.
    void login();
    void logoff();

    // Spins the main loop until `condition` holds; false after `limit` real seconds.
    static bool spinUntil(const std::function<bool()>& condition, double limit = test_support::kWaitLimitSeconds);
    static void drainMain();
    std::string statePath() const { return home.documents("state.plist"); }

    TestHome home;
    lab::HotspotGateway gateway;
    lab::TimeCardBalanceService balance;
    lab::StatisticsServiceFake statistics;
    lab::OwnServiceFake ownService;
    DelegateRecorder recorder;
    std::unique_ptr<VelantraWifi> wifi;

public:
    HotspotTest();
};

}  // namespace hotspot_test
