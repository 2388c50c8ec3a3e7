#pragma once

#include "InteractiveTransitioning.h"

#include <memory>

namespace ui {

// An interactive transition that follows a percentage (the phone's
// UIPercentDrivenInteractiveTransition). The animator's animations apply at once as always, but their
// completions wait: finishInteractiveTransition() runs them after the rest of the duration;
// cancelInteractiveTransition() first puts the views back as they were before the animations and
// marks the transition cancelled, then runs them.
class PercentDrivenInteractiveTransition : public InteractiveTransitioning {
public:
    PercentDrivenInteractiveTransition();
    ~PercentDrivenInteractiveTransition() override;

    void startInteractiveTransition(TransitionContext& context) override;

    // The animator's duration, known once the transition started.
    double duration() const { return duration_; }
    double percentComplete() const { return percent_; }
    double completionSpeed() const { return completionSpeed_; }
    void setCompletionSpeed(double speed) { completionSpeed_ = speed > 0 ? speed : 1; }

    void updateInteractiveTransition(double percentComplete);
    void cancelInteractiveTransition();
    void finishInteractiveTransition();

private:
    struct Running;
    std::unique_ptr<Running> running_;
    double duration_ = 0;
    double percent_ = 0;
    double completionSpeed_ = 1;
};

}  // namespace ui
