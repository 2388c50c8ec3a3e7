#pragma once

namespace ui {

class NavigationController;
class ViewController;

// Hears a navigation controller show a screen (the phone's UINavigationControllerDelegate).
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController& navigationController,
                                                                    ViewController& viewController, bool animated) {
        (void)navigationController, (void)viewController, (void)animated;
    }
    virtual void navigationControllerDidShowViewController(NavigationController& navigationController,
                                                                   ViewController& viewController, bool animated) {
        (void)navigationController, (void)viewController, (void)animated;
    }
};

}  // namespace ui
