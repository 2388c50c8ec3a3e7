#include "PercentDrivenInteractiveTransition.h"

#include "AnimatedTransitioning.h"
#include "Animator.h"
#include "TransitionContext.h"

namespace ui {

struct PercentDrivenInteractiveTransition::Running {
    TransitionContext* context = nullptr;
    std::shared_ptr<Animator::Capture> capture;
};

PercentDrivenInteractiveTransition::PercentDrivenInteractiveTransition() = default;

PercentDrivenInteractiveTransition::~PercentDrivenInteractiveTransition() = default;

void PercentDrivenInteractiveTransition::startInteractiveTransition(TransitionContext& context) {
    running_ = std::make_unique<Running>();
    running_->context = &context;
    running_->capture = std::make_shared<Animator::Capture>(context.containerViewShared());
    context.setInteractive(true);
    duration_ = context.animator().transitionDuration(context);
    percent_ = 0;
    Animator::beginCapture(running_->capture);
    context.animator().animateTransition(context);
    Animator::endCapture();
}

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete) {
    percent_ = percentComplete < 0 ? 0 : (percentComplete > 1 ? 1 : percentComplete);
    if (running_) {
        running_->context->updateInteractiveTransition(percent_);
    }
}

void PercentDrivenInteractiveTransition::cancelInteractiveTransition() {
    if (!running_) {
        return;
    }
    auto running = std::move(running_);
    running->context->cancelInteractiveTransition();
    running->capture->complete(true, duration_ * percent_ / completionSpeed_);
}

void PercentDrivenInteractiveTransition::finishInteractiveTransition() {
    if (!running_) {
        return;
    }
    auto running = std::move(running_);
    running->context->finishInteractiveTransition();
    running->capture->complete(false, duration_ * (1 - percent_) / completionSpeed_);
}

}  // namespace ui
