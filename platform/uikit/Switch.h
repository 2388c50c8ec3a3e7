#pragma once

#include "Control.h"
#include "Image.h"

#include <optional>

namespace ui {

// An on/off switch (the phone's UISwitch), 51 × 31 points. A tap flips it and sends ValueChanged.
class Switch : public Control {
public:
    Switch();
    explicit Switch(Rect frame);
    std::string className() const override { return "Switch"; }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    const std::optional<Color>& onTintColor() const { return onTintColor_; }
    void setOnTintColor(std::optional<Color> color) { onTintColor_ = std::move(color); }
    const std::optional<Color>& thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(std::optional<Color> color) { thumbTintColor_ = std::move(color); }
    const ImagePtr& onImage() const { return onImage_; }
    void setOnImage(ImagePtr image) { onImage_ = std::move(image); }
    const ImagePtr& offImage() const { return offImage_; }
    void setOffImage(ImagePtr image) { offImage_ = std::move(image); }

    void performTap() override;

private:
    bool on_ = false;
    std::optional<Color> onTintColor_;
    std::optional<Color> thumbTintColor_;
    ImagePtr onImage_;
    ImagePtr offImage_;
};

}  // namespace ui
