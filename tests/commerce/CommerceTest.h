#pragma once

#include "AccountConfigUtil.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"

#include "AlertView.h"
#include "Application.h"
#include "Clock.h"
#include "Driver.h"
#include "Screen.h"
#include "Window.h"
#include "RunLoop.h"
#include "Settings.h"
#include "UserDefaults.h"

#include "DeploymentSettings.h"
#include "Fake.h"
#include "LabCA.h"

#include "LoopSpin.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace commerce_test {

// The commerce clients' test ground: a fresh container root with fresh user defaults and account
// caches, no bound phone, a key window on an empty application, virtual time
// from a round start with the test's thread as the main loop's thread, and deployment settings that
// trust the lab's CA and point at the given fakes.
class CommerceTest : public ::testing::Test {
protected:
    static constexpr double kStart = 1'700'000'000.0;

    void SetUp() override {
        fnd::UserDefaults::resetStandard();
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
        InstanceObject::setBindPhoneString(std::nullopt);
        InstanceObject::setRegisterFlagInt(-1);
        ui::Application::sharedApplication().reset();
        ui::Screen::mainScreen().setFourInch(true);
        window = ui::Window::make();
        window->makeKeyAndVisible();
        fnd::RunLoop::main();
        ASSERT_TRUE(fnd::RunLoop::isMainThread());
        fnd::Clock::useVirtualTime(kStart);
        drainMain();
        useSettings({});
    }
    void TearDown() override {
        drainMain();
        window.reset();
        ui::Application::sharedApplication().reset();
        fnd::Clock::useRealTime();
        fnd::UserDefaults::resetStandard();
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

    static void drainMain() { test_support::serveReady(); }

    // Serves the main loop until `condition` holds; false when the wait limit ran out.
    static bool spinUntil(const std::function<bool()>& condition) {
        return test_support::spinUntil(condition);
    }

    // The messages of the alerts on screen, oldest first.
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> messages;
        for (const auto& popup : ui::Application::sharedApplication().popups())
            if (const auto* alert = dynamic_cast<const ui::AlertView*>(popup.get())) messages.push_back(alert->message());
        return messages;
    }

    test_support::TemporaryHome home;
    ui::WindowPtr window;
    ui::Driver driver;
};

}  // namespace commerce_test
