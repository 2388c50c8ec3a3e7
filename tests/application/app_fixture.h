#pragma once

#include "screen_fixture.h"

#include "WelcomeImageHandler.h"

#include "Value.h"
#include "ZentravoAppDelegate.h"

#include <memory>
#include <string>

class MainViewController;
class ZentravoViewController;

namespace app_test {

// The whole application on the screens' test ground: the application delegate launched on the
// shared application with the lab's own service answering "welcome.image" too. Each case starts
// with the process-wide flags at their initial values.
class AppTest : public screen_test::ScreenTest {
public:
    // The bundle's short version.
    static constexpr const char* kVersion = "3.1.2";

protected:
    AppTest();
    void SetUp() override;
    void TearDown() override;

    // Makes a new application delegate (a new start of the process) and launches the application
    // with `options`; it becomes active.
    void launch(const fnd::Value& options = fnd::Value::dictionary());
    // Launches with the stored version equal to the bundle's (no guide) and waits until the
    // connection tab has made its first requests.
    void launchToTabs();
    // Ends the running start once its downloads and exchanges have ended: the window, the delegate
    // and the root controller go.
    void quit();

    ZentravoAppDelegate& delegate() { return *delegate_; }
    MainViewController& root();
    // The connection screen of the first tab, or nullptr before the tabs exist.
    ZentravoViewController* connectionScreen();
    static void store(const std::string& key, fnd::Value value);

    lab::WelcomeImageHandler welcome;
    std::unique_ptr<ZentravoAppDelegate> delegate_;
};

}  // namespace app_test
