#pragma once

#include "screen_fixture.h"

#include "AlertView.h"
#include "Application.h"
#include "NavigationController.h"

#include <memory>
#include <string>

namespace screen_test {

// The alert on top of the application, if one shows.
inline ui::AlertView* alert() {
    return dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
}

// "title|message|buttons..." of the alert on top; empty without one.
inline std::string alertText() {
    ui::AlertView* shown = alert();
    if (shown == nullptr) return {};
    std::string text = shown->title() + "|" + shown->message();
    for (int i = 0; i < shown->numberOfButtons(); ++i) text += "|" + shown->buttonTitleAtIndex(i);
    return text;
}

// A screen pushed on a navigation controller over a plain root screen, as the personal centre and
// the More menu push theirs.
class StackTest : public ScreenTest {
protected:
    void TearDown() override {
        navigation.reset();
        ScreenTest::TearDown();
    }

    // Shows the navigation controller with a plain root screen and pushes `screen` on it.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        show(navigation);
        navigation->pushViewController(screen, false);
        settle();
    }
    ui::ViewController* top() const { return navigation->topViewController(); }

    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace screen_test
