#pragma once

#include "AnimatedTransitioning.h"
#include "InteractiveTransitioning.h"

#include <memory>

namespace ui {

class ViewController;

// Supplies the objects of a custom modal transition (the phone's
// UIViewControllerTransitioningDelegate). Returning nullptr keeps the platform's own transition, or
// (for the interaction controllers) a transition that runs by itself.
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForPresentedController(
        ViewController& presented, ViewController& presenting, ViewController& source) {
        (void)presented, (void)presenting, (void)source;
        return nullptr;
    }
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForDismissedController(ViewController& dismissed) {
        (void)dismissed;
        return nullptr;
    }
    virtual std::shared_ptr<InteractiveTransitioning> interactionControllerForPresentation(
        AnimatedTransitioning& animator) {
        (void)animator;
        return nullptr;
    }
    virtual std::shared_ptr<InteractiveTransitioning> interactionControllerForDismissal(AnimatedTransitioning& animator) {
        (void)animator;
        return nullptr;
    }
};

}  // namespace ui
