#pragma once

#include "AnnotationView.h"

namespace ui {

// A pin on a map (the phone's MKPinAnnotationView).
class PinAnnotationView : public AnnotationView {
public:
    enum class PinColor { Red, Green, Purple };

    using AnnotationView::AnnotationView;
    std::string className() const override { return "PinAnnotationView"; }

    PinColor pinColor() const { return pinColor_; }
    void setPinColor(PinColor color) { pinColor_ = color; }
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool animates) { animatesDrop_ = animates; }

private:
    PinColor pinColor_ = PinColor::Red;
    bool animatesDrop_ = false;
};

}  // namespace ui
