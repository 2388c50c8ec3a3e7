// The root tab controller as transitioning delegate of the screens its points bar presents, and
// the left-edge pan that drives their dismissal.

#include "MainViewController.h"

#include "Log.h"
#include "ModalAnimation.h"
#include "PanGestureRecognizer.h"

#include <algorithm>
#include <cstdio>

namespace {

// A pan released beyond this share of the width dismisses; otherwise the screen slides back.
constexpr double kDismissProgress = 0.5;

}  // namespace

std::shared_ptr<ui::AnimatedTransitioning> MainViewController::animationControllerForPresentedController(
    ui::ViewController& presented, ui::ViewController& presenting, ui::ViewController& source) {
    (void)presented, (void)presenting, (void)source;
    modalAnimationController_->setType(ModalAnimation::kPresent);
    return modalAnimationController_;
}

std::shared_ptr<ui::AnimatedTransitioning> MainViewController::animationControllerForDismissedController(
    ui::ViewController& dismissed) {
    (void)dismissed;
    modalAnimationController_->setType(ModalAnimation::kDismiss);
    return modalAnimationController_;
}

std::shared_ptr<ui::InteractiveTransitioning> MainViewController::interactionControllerForPresentation(
    ui::AnimatedTransitioning& animator) {
    (void)animator;
    return nullptr;
}

std::shared_ptr<ui::InteractiveTransitioning> MainViewController::interactionControllerForDismissal(
    ui::AnimatedTransitioning& animator) {
    (void)animator;
    return interactivePopTransition_;
}

void MainViewController::handlePopRecognizer(ui::PanGestureRecognizer& recognizer) {
    const double width = view()->bounds().width();
    const double progress = std::clamp(recognizer.translationInView(view().get()).x / width, 0.0, 1.0);
    char text[48];
    std::snprintf(text, sizeof text, "progress = %f", progress);
    fnd::Log::debug(text);
    switch (recognizer.state()) {
    case ui::GestureRecognizer::State::Began:
        interactivePopTransition_ = std::make_shared<ui::PercentDrivenInteractiveTransition>();
        dismissViewControllerAnimated(true);
        break;
    case ui::GestureRecognizer::State::Changed:
        if (interactivePopTransition_) interactivePopTransition_->updateInteractiveTransition(progress);
        break;
    case ui::GestureRecognizer::State::Ended:
    case ui::GestureRecognizer::State::Cancelled:
        if (!interactivePopTransition_) break;
        if (progress > kDismissProgress) {
            fnd::Log::debug("complete transition");
            interactivePopTransition_->finishInteractiveTransition();
        } else {
            fnd::Log::debug("cancel transition");
            interactivePopTransition_->cancelInteractiveTransition();
        }
        interactivePopTransition_.reset();
        break;
    default: break;
    }
}
