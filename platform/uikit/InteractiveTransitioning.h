#pragma once

namespace ui {

class TransitionContext;

// A transition driven by a gesture instead of by time (the phone's
// UIViewControllerInteractiveTransitioning).
class InteractiveTransitioning {
public:
    virtual ~InteractiveTransitioning() = default;
    virtual void startInteractiveTransition(TransitionContext& context) = 0;
};

}  // namespace ui
