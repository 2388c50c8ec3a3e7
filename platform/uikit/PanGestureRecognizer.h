#pragma once

#include "GestureRecognizer.h"

namespace ui {

// A dragging finger (the phone's UIPanGestureRecognizer): the translation since the pan began.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "PanGestureRecognizer"; }

    // The translation in `view`'s coordinates (the same in every unscaled view).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    Point velocityInView(const View* view) const;

    // Driver side: a pan event with the finger's total translation and velocity (points per second).
    void firePan(State state, Point locationInWindow, Point translation, Point velocity = {});

private:
    Point translation_;
    Point velocity_;
};

}  // namespace ui
