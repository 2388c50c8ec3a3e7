#pragma once

#include "View.h"

#include <optional>

namespace ui {

// A spinner (the phone's UIActivityIndicatorView): 20 × 20 points (37 × 37 for the large style).
// With hidesWhenStopped (the default) it is hidden while stopped.
class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White);
    std::string className() const override { return "ActivityIndicatorView"; }

    Style activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(Style style) { style_ = style; }
    const std::optional<Color>& color() const { return color_; }
    void setColor(std::optional<Color> color) { color_ = std::move(color); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

private:
    Style style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace ui
