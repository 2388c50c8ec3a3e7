#pragma once

#include "ScreenElement.h"

#include <vector>

namespace ui {

class View;
class Window;

// Reads a window as a person sees it: the top layer (the last presented controller's container and
// everything above it, or the whole window when nothing is presented), visible views only (not
// hidden, not transparent, inside every clipping ancestor and the window), as elements in reading
// order: top to bottom, then left to right. The text renderer writes these elements; the driver
// finds and taps them.
class ScreenReader {
public:
    static std::vector<ScreenElement> read(Window& window);
    // The views of the window's top layer, back to front.
    static std::vector<View*> topLayer(Window& window);
};

}  // namespace ui
