#pragma once

#include "BarButtonItem.h"
#include "Image.h"
#include "View.h"

#include <vector>

namespace ui {

// A bar of items (the phone's UIToolbar), 44 points high. Custom views of its items become subviews,
// laid out from left to right with the flexible spaces sharing the room left over.
class Toolbar : public View {
public:
    enum class BarStyle { Default, Black };
    static constexpr double kHeight = 44;

    Toolbar();
    explicit Toolbar(Rect frame);
    std::string className() const override { return "Toolbar"; }

    const std::vector<BarButtonItemPtr>& items() const { return items_; }
    void setItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style) { barStyle_ = style; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    const ImagePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ImagePtr image) { backgroundImage_ = std::move(image); }

    void layoutSubviews() override;

private:
    std::vector<BarButtonItemPtr> items_;
    std::vector<ViewPtr> itemViews_;
    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_ = false;
    ImagePtr backgroundImage_;
};

}  // namespace ui
