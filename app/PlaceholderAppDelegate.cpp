#include "PlaceholderAppDelegate.h"

#include "NavigationController.h"
#include "PlaceholderViewController.h"

bool PlaceholderAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application&, const fnd::Value&) {
    window_ = ui::Window::make();
    window_->setRootViewController(
        std::make_shared<ui::NavigationController>(std::make_shared<PlaceholderViewController>()));
    window_->makeKeyAndVisible();
    return true;
}
