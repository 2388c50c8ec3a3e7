/*
 * Plays a looping picture animation on a given view. The caller owns the image view: start creates
 * it into the caller's pointer and reuses it afterwards, stop takes it off screen, and resume
 * restarts it only while it is still attached.
 */
#include "LoadingAnimation.h"

#include "Image.h"

#include <string>

void LoadingAnimation::start(std::shared_ptr<ui::ImageView>& imageView, ui::View& view) {
    // The view and its frames are built only once. Later calls reuse them, because stop takes the
    // view off screen but keeps the pointer.
    if (!imageView) {
        imageView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 168, 127));
        std::vector<ui::ImagePtr> images;
        for (int i = 1; i <= 5; ++i) images.push_back(ui::Image::named("animate_big_0" + std::to_string(i) + ".png"));
        imageView->setAnimationImages(std::move(images));
        imageView->setAnimationDuration(1.5);
        imageView->setAnimationRepeatCount(30);
    }
    // The view is re-centred on every start, so it follows the current bounds of the host view.
    imageView->setCenter({160, view.bounds().center().y - 96});
    view.addSubview(imageView);
    imageView->startAnimating();
}

void LoadingAnimation::stop(const std::shared_ptr<ui::ImageView>& imageView) {
    if (!imageView) return;
    imageView->stopAnimating();
    imageView->removeFromSuperview();
}

void LoadingAnimation::resume(const std::shared_ptr<ui::ImageView>& imageView) {
    // A view that stop removed has no superview, so resume leaves it stopped.
    if (imageView && imageView->superview() != nullptr) imageView->startAnimating();
}
