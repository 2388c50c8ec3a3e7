#pragma once

#include "ApplicationDelegate.h"
#include "Window.h"

// The application delegate until the real one and the root tab controller exist: one window whose
// root is a navigation controller holding the connection screen, with the shared toast over it.
class PlaceholderAppDelegate : public ui::ApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application, const fnd::Value& launchOptions) override;

private:
    ui::WindowPtr window_;
};
