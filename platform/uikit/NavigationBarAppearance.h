#pragma once

#include "Color.h"
#include "Image.h"
#include "TextAttributes.h"

#include <optional>

namespace ui {

// The look every navigation bar takes unless it sets its own (the phone's appearance proxy of
// UINavigationBar); the settings are recorded and read by the bars.
class NavigationBarAppearance {
public:
    static NavigationBarAppearance& shared();

    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = std::move(color); }
    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = std::move(color); }
    const ImagePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ImagePtr image) { backgroundImage_ = std::move(image); }
    const ImagePtr& shadowImage() const { return shadowImage_; }
    void setShadowImage(ImagePtr image) { shadowImage_ = std::move(image); }
    const std::optional<TextAttributes>& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(std::optional<TextAttributes> attributes) { titleTextAttributes_ = std::move(attributes); }

    // Back to no settings.
    void reset() { *this = NavigationBarAppearance(); }

private:
    NavigationBarAppearance() = default;
    std::optional<Color> tintColor_;
    std::optional<Color> barTintColor_;
    ImagePtr backgroundImage_;
    ImagePtr shadowImage_;
    std::optional<TextAttributes> titleTextAttributes_;
};

}  // namespace ui
