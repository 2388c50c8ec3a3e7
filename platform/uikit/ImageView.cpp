#include "ImageView.h"

namespace ui {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(ImagePtr image) : ImageView(Rect{{0, 0}, image ? image->size() : Size{}}) {
    image_ = std::move(image);
}

Size ImageView::sizeThatFits(Size size) const { return image_ ? image_->size() : size; }

}  // namespace ui
