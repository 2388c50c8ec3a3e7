#pragma once

#include "Image.h"
#include "View.h"

#include <vector>

namespace ui {

// Shows an image (the phone's UIImageView). It takes no touches unless user interaction is enabled
// (for a tap recogniser, say).
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Rect frame);
    // Sized to the image.
    explicit ImageView(ImagePtr image);
    std::string className() const override { return "ImageView"; }

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image) { image_ = std::move(image); }
    const ImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImagePtr image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    // The image shown now (the highlighted one while highlighted, when set).
    const ImagePtr& currentImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

    // Frame-by-frame animation (recorded; the images are not cycled).
    const std::vector<ImagePtr>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<ImagePtr> images) { animationImages_ = std::move(images); }
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }
    void startAnimating() { animating_ = true; }
    void stopAnimating() { animating_ = false; }
    bool isAnimating() const { return animating_; }

    Size sizeThatFits(Size size) const override;

private:
    ImagePtr image_;
    ImagePtr highlightedImage_;
    bool highlighted_ = false;
    std::vector<ImagePtr> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
};

using ImageViewPtr = std::shared_ptr<ImageView>;

}  // namespace ui
