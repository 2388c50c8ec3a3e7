#pragma once

namespace ui {

class TransitionContext;

// The animation of a custom presentation or dismissal (the phone's
// UIViewControllerAnimatedTransitioning). animateTransition() must end with
// TransitionContext::completeTransition().
class AnimatedTransitioning {
public:
    virtual ~AnimatedTransitioning() = default;
    virtual double transitionDuration(TransitionContext& context) = 0;
    virtual void animateTransition(TransitionContext& context) = 0;
    virtual void animationEnded(bool transitionCompleted) { (void)transitionCompleted; }
};

}  // namespace ui
