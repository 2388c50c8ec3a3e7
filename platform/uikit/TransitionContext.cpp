#include "TransitionContext.h"

#include "AnimatedTransitioning.h"
#include "ViewController.h"

namespace ui {

TransitionContext::TransitionContext(std::shared_ptr<View> container, std::shared_ptr<ViewController> from,
                                     std::shared_ptr<ViewController> to, Rect toFinalFrame, bool animated,
                                     std::shared_ptr<AnimatedTransitioning> animator,
                                     std::function<void(bool)> onComplete)
    : container_(std::move(container)),
      from_(std::move(from)),
      to_(std::move(to)),
      toFinalFrame_(toFinalFrame),
      animated_(animated),
      animator_(std::move(animator)),
      onComplete_(std::move(onComplete)) {
    if (from_ && from_->isViewLoaded()) {
        fromFrame_ = from_->view()->frame();
    }
}

ViewController* TransitionContext::viewControllerForKey(Key key) const {
    return key == Key::From ? from_.get() : to_.get();
}

ViewPtr TransitionContext::viewForKey(Key key) const {
    ViewController* controller = viewControllerForKey(key);
    return controller ? controller->view() : nullptr;
}

Rect TransitionContext::initialFrameForViewController(const ViewController& controller) const {
    return &controller == from_.get() ? fromFrame_ : Rect{};
}

Rect TransitionContext::finalFrameForViewController(const ViewController& controller) const {
    if (&controller == to_.get()) {
        return toFinalFrame_;
    }
    return &controller == from_.get() ? fromFrame_ : Rect{};
}

void TransitionContext::updateInteractiveTransition(double percentComplete) { percent_ = percentComplete; }

void TransitionContext::finishInteractiveTransition() {
    cancelled_ = false;
    percent_ = 1;
}

void TransitionContext::cancelInteractiveTransition() {
    cancelled_ = true;
    percent_ = 0;
}

void TransitionContext::completeTransition(bool didComplete) {
    if (completed_) {
        return;
    }
    completed_ = true;
    auto onComplete = std::move(onComplete_);
    if (animator_) {
        animator_->animationEnded(didComplete);
    }
    if (onComplete) {
        onComplete(didComplete);
    }
}

}  // namespace ui
