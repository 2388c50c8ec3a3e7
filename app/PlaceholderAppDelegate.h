#pragma once

#include "ApplicationDelegate.h"
#include "Window.h"

// The application delegate until the real one exists: one window whose root is a navigation
// controller holding the placeholder screen.
class PlaceholderAppDelegate : public ui::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application, const fnd::Value& launchOptions) override;

private:
    ui::WindowPtr window_;
};
