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
//
// What scrolls under a navigation bar drawn over it (the rows of a list scrolled up) is hidden by
// the bar and not read. A view that stands over the screen and lets every touch through to it (a
// toast: a pane that takes no touches, spans at least half the window and holds what it shows) is
// read after the rest of its layer (ScreenElement::overScreen).
//
// A dimmed pop-up is a view of the top layer, above the screen's own, that covers the whole window
// in a see-through colour, together with every view above it. While one shows, the elements of the
// screen under it come first, marked Layer::Dimmed, then the pop-up's, marked Layer::Popup, each
// part in reading order.
class ScreenReader {
public:
    static std::vector<ScreenElement> read(Window& window);
    // The views of the window's top layer, back to front.
    static std::vector<View*> topLayer(Window& window);
    // The views a touch reaches, back to front: the dimmed pop-up's while one shows, else the top
    // layer's.
    static std::vector<View*> reachableLayer(Window& window);
    // The view that dims the window for the pop-up that shows, or nullptr.
    static View* dimmingView(Window& window);
};

}  // namespace ui
