#pragma once

#include "Application.h"
#include "Device.h"
#include "Driver.h"
#include "Keyboard.h"
#include "NavigationBar.h"
#include "NavigationBarAppearance.h"
#include "Screen.h"
#include "ViewController.h"
#include "Window.h"

#include "Clock.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui::testing {

// Virtual time on the test's thread as the main loop, a fresh application with one key window, the
// default device; everything the test made is dropped at the end.
class UiTest : public ::testing::Test {
protected:
    static constexpr double kStart = 1'700'000'000.0;

    void SetUp() override {
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime(kStart);
        Application::sharedApplication().reset();
        Device::currentDevice().reset();
        Screen::mainScreen().setFourInch(true);
        NavigationBarAppearance::shared().reset();
        window = Window::make();
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
            if (View* responder = window->firstResponder()) {
                responder->resignFirstResponder();
            }
        }
        window.reset();
        driver.settle();
        Application::sharedApplication().reset();
        fnd::Clock::useRealTime();
    }

    void show(std::shared_ptr<ViewController> root) {
        window->setRootViewController(std::move(root));
        driver.settle();
    }

    WindowPtr window;
    Driver driver;
};

}  // namespace ui::testing
