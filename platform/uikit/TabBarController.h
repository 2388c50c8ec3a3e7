#pragma once

#include "TabBarDelegate.h"
#include "ViewController.h"

#include <memory>
#include <vector>

namespace ui {

class TabBar;
class TabBarControllerDelegate;

// Tabs of screens with a tab bar at the bottom (the phone's UITabBarController). The selected tab's
// view fills the space above the 49-point bar; the bar hides while the selected tab is a navigation
// controller showing a screen pushed with hides-bottom-bar-when-pushed.
//
// It is its tab bar's delegate: a person's tap on a tab (selectTabByUser, what the driver does) asks
// the controller's delegate, selects the tab, calls tabBarDidSelectItem (which subclasses may
// override) and tells the delegate.
class TabBarController : public ViewController, public TabBarDelegate {
public:
    TabBarController();
    ~TabBarController() override;

    std::string className() const override { return "TabBarController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // -1 while there are no tabs.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(const ViewController& controller);
    TabBar& tabBar();

    TabBarControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }

    // A person taps tab `index`; false when the delegate refused or there is no such tab.
    bool selectTabByUser(int index);

    void loadView() override;
    void viewWillLayoutSubviews() override;
    // Places the selected tab's view and the bar for the current state.
    void layoutContent();
    // Whether the bar is hidden by a pushed screen of the selected tab.
    bool isTabBarHiddenByPushedScreen() const;

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    std::vector<std::shared_ptr<ViewController>> tabs_;
    std::shared_ptr<TabBar> tabBar_;
    int selected_ = -1;
    TabBarControllerDelegate* delegate_ = nullptr;
};

using TabBarControllerPtr = std::shared_ptr<TabBarController>;

}  // namespace ui
