#pragma once

#include "GestureRecognizer.h"

namespace ui {

// A tap (the phone's UITapGestureRecognizer); the driver fires it with the state Ended.
class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string className() const override { return "TapGestureRecognizer"; }

    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps; }
    int numberOfTouchesRequired() const { return touches_; }
    void setNumberOfTouchesRequired(int touches) { touches_ = touches; }

private:
    int taps_ = 1;
    int touches_ = 1;
};

}  // namespace ui
