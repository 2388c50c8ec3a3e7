#pragma once

#include "Button.h"
#include "ViewController.h"

// The base of the pushed and presented screens: it gives each the same back button, "返回" on the
// toolbar back image, as the left item of its navigation bar.
class BaseViewController : public ui::ViewController {
public:
    BaseViewController();
    std::string className() const override { return "BaseViewController"; }

    // What the back button does: dismisses the screen without animation, as a modally presented
    // one. Pushed screens override it to pop themselves.
    virtual void backAction();
};
