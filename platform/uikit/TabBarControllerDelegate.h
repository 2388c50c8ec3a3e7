#pragma once

namespace ui {

class TabBarController;
class ViewController;

// Decides and hears tab changes made by a person (the phone's UITabBarControllerDelegate).
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController& tabBarController,
                                                            ViewController& viewController) {
        (void)tabBarController, (void)viewController;
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController& tabBarController,
                                                         ViewController& viewController) {
        (void)tabBarController, (void)viewController;
    }
};

}  // namespace ui
