#pragma once

#include "LoopSpin.h"
#include "MadeFolder.h"
#include "TemporaryHome.h"

#include "DeploymentSettings.h"
#include "OwnServiceFake.h"
#include "TrackingServer.h"

#include "Driver.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace explore_test {

// The test ground of the Explore and share screens: a fresh container root, virtual time with the
// test's thread as the main loop's thread, a key window with the shared toast, Wi-Fi internet on
// another network than the hotspot, and the bundle's deployment settings with the lab's own
// service and image host laid over them (and the test's addSettings).
class ExploreTest : public ::testing::Test {
protected:
    // Tuesday 14 November 2023, 22:13:20 UTC.
    static constexpr double kStart = 1'700'000'000.0;

    void SetUp() override;
    void TearDown() override;

    // Lays the test's own settings over the lab's before SetUp loads them.
    virtual void addSettings(lab::DeploymentSettings& settings) const { (void)settings; }

    // Spins the main loop (real time) until `condition` holds; false after `limit` seconds.
    static bool spinUntil(const std::function<bool()>& condition, double limit = test_support::kWaitLimitSeconds);
    void settle() { driver.settle(); }
    void show(std::shared_ptr<ui::ViewController> root);
    // The text of the shared toast while it shows; empty when hidden.
    static std::string toast();
    // The alert on top ("" when none) and its message.
    static std::string alertMessage();
    // The operations the own service received, oldest first.
    std::vector<std::string> operations() const;

    test_support::TemporaryHome home;
    lab::TrackingServer tracking;
    lab::OwnServiceFake ownService;
    ui::WindowPtr window;
    ui::Driver driver;

private:
    // The shared image cache's folder, made afresh for each test.
    std::optional<test_support::MadeFolder> imageCache_;
};

}  // namespace explore_test
