#pragma once

#include "Control.h"
#include "Font.h"

#include <string>

namespace ui {

// A box with a title that a tap ticks and unticks (the check-box view package). A tap flips the
// state and sends ValueChanged.
class CheckBoxView : public Control {
public:
    enum class Style { Default, Box, Dark, Green, Red, Mono };

    explicit CheckBoxView(Rect frame = {}, Style style = Style::Default, bool checked = false);
    std::string className() const override { return "CheckBoxView"; }

    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }
    Style style() const { return style_; }
    void setStyle(Style style) { style_ = style; }

    void performTap() override;

private:
    bool checked_;
    std::string text_;
    Font font_ = Font::systemFontOfSize(16);
    Style style_;
};

}  // namespace ui
