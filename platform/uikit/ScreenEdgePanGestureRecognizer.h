#pragma once

#include "PanGestureRecognizer.h"
#include "RectEdge.h"

namespace ui {

// A pan that starts at an edge of the screen (the phone's UIScreenEdgePanGestureRecognizer).
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    std::string className() const override { return "ScreenEdgePanGestureRecognizer"; }

    // RectEdge bits.
    unsigned edges() const { return edges_; }
    void setEdges(unsigned edges) { edges_ = edges; }

private:
    unsigned edges_ = RectEdge::None;
};

}  // namespace ui
