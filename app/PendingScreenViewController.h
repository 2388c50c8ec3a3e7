#pragma once

#include "BaseViewController.h"

#include <string>

// Stands in for a screen of the application that is not built yet: a plain screen with its title,
// so that the tab or button that leads to it already works.
class PendingScreenViewController : public BaseViewController {
public:
    explicit PendingScreenViewController(std::string title);
    std::string className() const override { return "PendingScreenViewController"; }

    // Pops the screen when it was pushed, else dismisses it.
    void backAction() override;
};
