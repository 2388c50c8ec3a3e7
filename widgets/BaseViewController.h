#pragma once

#include "BarButtonItem.h"
#include "Button.h"
#include "ViewController.h"

#include <functional>

// The base of the pushed and presented screens: it gives each the same back button, "返回" on the
// toolbar back image, as the left item of its navigation bar.
class BaseViewController : public ui::ViewController {
public:
    BaseViewController();
    std::string className() const override { return "BaseViewController"; }

    // The back button as a bar item: a 60 × 32 custom button titled "返回" in grey over the
    // toolbar back images, 8 points in from the left, sending `action` on touch-up inside.
    static ui::BarButtonItemPtr backItem(std::function<void()> action);

    // What the back button does: dismisses the screen without animation, as a modally presented
    // one. Pushed screens override it to pop themselves.
    virtual void backAction();
};
