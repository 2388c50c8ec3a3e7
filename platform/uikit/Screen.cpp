#include "Screen.h"

namespace ui {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const { return {0, 0, 320, fourInch_ ? 568.0 : 480.0}; }

Rect Screen::applicationFrame() const {
    Rect b = bounds();
    return {0, 20, b.width(), b.height() - 20};
}

Size Screen::currentModeSize() const { return {640, fourInch_ ? 1136.0 : 960.0}; }

}  // namespace ui
