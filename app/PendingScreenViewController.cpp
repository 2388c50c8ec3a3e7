#include "PendingScreenViewController.h"

#include "NavigationController.h"
#include "NotificationCenter.h"

PendingScreenViewController::PendingScreenViewController(std::string title) {
    setTitle(std::move(title));
}

void PendingScreenViewController::backAction() {
    ui::NavigationController* navigation = navigationController();
    if (navigation != nullptr && navigation->viewControllers().size() > 1) {
        if (navigation->viewControllers().size() == 2) fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
        navigation->popViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}
