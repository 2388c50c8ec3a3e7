#include "PlaceholderAppDelegate.h"

#include "NavigationController.h"
#include "WaitView.h"
#include "ZentravoViewController.h"

bool PlaceholderAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application&, const fnd::Value&) {
    window_ = ui::Window::make();
    window_->setRootViewController(std::make_shared<ui::NavigationController>(std::make_shared<ZentravoViewController>()));
    window_->addSubview(WaitView::shareWaitView());
    window_->makeKeyAndVisible();
    return true;
}
