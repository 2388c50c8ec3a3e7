#pragma once

#include "AnimatedTransitioning.h"

#include <cstdint>

// The custom modal transition of the screens presented from the root controller's points bar: the
// presented screen slides in from the right while the screen below shrinks and fades, and slides
// out to the right again when dismissed (the dismissal may follow a finger).
class ModalAnimation : public ui::AnimatedTransitioning {
public:
    static constexpr std::int32_t kPresent = 0;
    static constexpr std::int32_t kDismiss = 1;

    std::int32_t type() const { return type_; }
    void setType(std::int32_t type) { type_ = type; }

    // 0.5 seconds.
    double transitionDuration(ui::TransitionContext& context) override;
    // Runs the animation of the current type; any other type does nothing.
    void animateTransition(ui::TransitionContext& context) override;

private:
    void present(ui::TransitionContext& context);
    void dismiss(ui::TransitionContext& context);

    std::int32_t type_ = kPresent;
};
