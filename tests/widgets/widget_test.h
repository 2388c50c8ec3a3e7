#pragma once

#include "Application.h"
#include "Device.h"
#include "Driver.h"
#include "Image.h"
#include "Keyboard.h"
#include "Screen.h"
#include "ViewController.h"
#include "Window.h"

#include "Bundle.h"
#include "Clock.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace widgets::testing {

// Virtual time with the test's thread as the main loop, a fresh application with one key window on
// a 4-inch phone of system version 7.0, and a private bundle folder the test may put images in.
class WidgetTest : public ::testing::Test {
protected:
    static constexpr double kStart = 1'700'000'000.0;

    void SetUp() override {
        // A parameterised test's name holds a '/', which would make the folder a nested one.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        bundle = std::filesystem::temp_directory_path() / ("widgets-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::create_directories(bundle);
        fnd::Bundle::setMainPath(bundle.string());
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime(kStart);
        ui::Application::sharedApplication().reset();
        ui::Device::currentDevice().reset();
        ui::Screen::mainScreen().setFourInch(true);
        window = ui::Window::make();
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        if (window) {
            if (ui::View* responder = window->firstResponder()) {
                responder->resignFirstResponder();
            }
            window->setRootViewController(nullptr);
        }
        window.reset();
        driver.settle();
        ui::Application::sharedApplication().reset();
        ui::Device::currentDevice().reset();
        ui::Screen::mainScreen().setFourInch(true);
        fnd::Clock::useRealTime();
        fnd::Bundle::setMainPath(TIVORO_BUNDLE_DIR);
        std::filesystem::remove_all(bundle);
    }

    void show(std::shared_ptr<ui::ViewController> root) {
        window->setRootViewController(std::move(root));
        driver.settle();
    }

    // Writes a PNG header of `width` × `height` pixels as bundle image `name`.
    void writeImage(const std::string& name, std::uint32_t width, std::uint32_t height) {
        ui::Image::Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        for (std::uint32_t value : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.push_back(static_cast<std::uint8_t>(value >> shift));
            }
        }
        bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
        std::ofstream out(bundle / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path bundle;
    ui::WindowPtr window;
    ui::Driver driver;
};

}  // namespace widgets::testing
