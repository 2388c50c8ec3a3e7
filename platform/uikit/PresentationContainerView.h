#pragma once

#include "View.h"

namespace ui {

class ViewController;

// The full-window view that holds a presented controller's view (the container of its transition).
// Everything below it in the window is covered.
class PresentationContainerView : public View {
public:
    PresentationContainerView(Rect frame, ViewController& presented) : View(frame), presented_(&presented) {}
    std::string className() const override { return "PresentationContainerView"; }
    ViewController* presentedViewController() const { return presented_; }

private:
    ViewController* presented_;
};

}  // namespace ui
