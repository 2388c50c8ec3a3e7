#pragma once

#include "Geometry.h"
#include "View.h"

#include <functional>
#include <memory>

namespace ui {

class AnimatedTransitioning;
class ViewController;

// What a custom transition animates (the phone's UIViewControllerContextTransitioning): the container
// view, the controller going away ("from") and the one coming ("to"), their frames, and the calls
// that end the transition.
class TransitionContext {
public:
    enum class Key { From, To };

    TransitionContext(std::shared_ptr<View> container, std::shared_ptr<ViewController> from,
                      std::shared_ptr<ViewController> to, Rect toFinalFrame, bool animated,
                      std::shared_ptr<AnimatedTransitioning> animator, std::function<void(bool)> onComplete);

    View& containerView() { return *container_; }
    const std::shared_ptr<View>& containerViewShared() const { return container_; }
    ViewController* viewControllerForKey(Key key) const;
    // The controller's view (from or to).
    ViewPtr viewForKey(Key key) const;
    Rect initialFrameForViewController(const ViewController& controller) const;
    Rect finalFrameForViewController(const ViewController& controller) const;
    bool isAnimated() const { return animated_; }
    bool isInteractive() const { return interactive_; }
    bool transitionWasCancelled() const { return cancelled_; }
    double percentComplete() const { return percent_; }
    AnimatedTransitioning& animator() { return *animator_; }

    // Interactive transitions report their progress and outcome here.
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

    // Ends the transition: true when the "to" controller is now shown. Later calls do nothing.
    void completeTransition(bool didComplete);
    bool isCompleted() const { return completed_; }

    void setInteractive(bool interactive) { interactive_ = interactive; }

private:
    std::shared_ptr<View> container_;
    std::shared_ptr<ViewController> from_;
    std::shared_ptr<ViewController> to_;
    Rect fromFrame_;
    Rect toFinalFrame_;
    bool animated_;
    bool interactive_ = false;
    bool cancelled_ = false;
    bool completed_ = false;
    double percent_ = 0;
    std::shared_ptr<AnimatedTransitioning> animator_;
    std::function<void(bool)> onComplete_;
};

}  // namespace ui
