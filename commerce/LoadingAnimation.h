#pragma once

#include "ImageView.h"

#include <memory>

// The loading animation of the service's list screens: the five pictures "animate_big_01.png" to
// "animate_big_05.png" in a 168 × 127 view centred horizontally 96 points above the middle of the
// view it is shown in, one cycle every 1.5 seconds, 30 cycles.
class LoadingAnimation {
public:
    LoadingAnimation() = delete;

    // Makes the view (once, into `imageView`), puts it on `view` and starts it.
    static void start(std::shared_ptr<ui::ImageView>& imageView, ui::View& view);
    // Stops it and takes it off screen; nothing when there is none.
    static void stop(const std::shared_ptr<ui::ImageView>& imageView);
    // The "resume_animations" notice: restarts the animation when it is on screen.
    static void resume(const std::shared_ptr<ui::ImageView>& imageView);
};
