#pragma once

#include "LoopSpin.h"
#include "DataTestHome.h"

#include "Clock.h"
#include "RunLoop.h"
#include "Settings.h"

#include "DeploymentSettings.h"
#include "Fake.h"
#include "LabCA.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace core_test {

// The service clients' test ground: a fresh container root, virtual time from a round start with
// the test's thread as the main loop's thread, and deployment settings that trust the lab's CA and
// point at the given fakes.
class ServiceClientTest : public ::testing::Test {
protected:
    static constexpr double kStart = 1'700'000'000.0;

    void SetUp() override {
        fnd::RunLoop::main();
        ASSERT_TRUE(fnd::RunLoop::isMainThread());
        fnd::Clock::useVirtualTime(kStart);
        drainMain();
        useSettings({});
    }
    void TearDown() override {
        drainMain();
        fnd::Clock::useRealTime();
    }

    // Settings of the lab's CA, the fakes' addresses and whatever `more` adds.
    static void useSettings(std::initializer_list<const lab::Fake*> fakes,
                            const std::function<void(lab::DeploymentSettings&)>& more = {}) {
        lab::DeploymentSettings settings;
        settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
        for (const lab::Fake* fake : fakes) fake->addSettings(settings);
        if (more) more(settings);
        fnd::Settings::loadText(settings.text());
    }

    static void drainMain() {
        while (fnd::RunLoop::main().runOnce(0)) {
        }
    }

    // Spins the main loop until `condition` holds; false when that takes longer than `limit` real
    // seconds.
    static bool spinMainUntil(const std::function<bool()>& condition, double limit = test_support::kWaitLimitSeconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            fnd::RunLoop::main().runOnce(0.05);
        }
        return true;
    }

    DataTestHome home;
};

}  // namespace core_test
