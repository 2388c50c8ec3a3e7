#pragma once

#include "Geometry.h"

namespace ui {

// The main screen (the phone's UIScreen): 320 points wide, 568 high in the 4-inch mode (current
// mode 640 × 1136 pixels) or 480 high (640 × 960), at scale 2. The 4-inch mode is the default.
class Screen {
public:
    static Screen& mainScreen();

    Rect bounds() const;
    // The bounds without the 20-point status bar.
    Rect applicationFrame() const;
    double scale() const { return 2; }
    // Pixel size of the current mode: 640 × 1136 or 640 × 960.
    Size currentModeSize() const;

    bool isFourInch() const { return fourInch_; }
    void setFourInch(bool fourInch) { fourInch_ = fourInch; }

private:
    Screen() = default;
    bool fourInch_ = true;
};

}  // namespace ui
