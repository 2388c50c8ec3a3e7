#pragma once

#include "ViewController.h"

#include <memory>
#include <vector>

namespace ui {

class NavigationBar;
class NavigationControllerDelegate;
class ScreenEdgePanGestureRecognizer;
class Toolbar;

// A stack of screens with a navigation bar (the phone's UINavigationController). Pushing and popping
// take effect at once, animated or not: the appear and disappear calls of both screens run inside the
// call. The bar sits 20 points from the top of the screen (under the status bar) and the top screen's
// view fills the rest, or also the bar's area when it extends under a translucent bar (system
// version 7 and later).
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController);
    ~NavigationController() override;

    std::string className() const override { return "NavigationController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // Pushing a controller that is already in a stack or presented throws std::invalid_argument.
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Nothing is popped from a stack of one; the popped controllers are returned.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController& controller, bool animated);
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // The controller presented over the top one, else the top one.
    ViewController* visibleViewController() const;

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar& toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // The back swipe of system version 7 and later (nullptr below); its enabled flag is the switch.
    ScreenEdgePanGestureRecognizer* interactivePopGestureRecognizer();

    NavigationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }

    TabBarItemPtr tabBarItemShared() override;
    void loadView() override;
    void viewWillLayoutSubviews() override;
    // Places the bar, the toolbar and the top screen's view for the current size.
    void layoutContent();

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void show(ViewController* old, ViewController* incoming, bool animated);
    void adopt(const std::shared_ptr<ViewController>& controller);
    void release(const std::shared_ptr<ViewController>& controller);
    void refreshBar();
    void tellTabBarController();
    void adjustScrollViewInsets(ViewController& top, double topInset, double contentBottom);

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> popRecognizer_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    NavigationControllerDelegate* delegate_ = nullptr;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

}  // namespace ui
