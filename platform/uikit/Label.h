#pragma once

#include "Font.h"
#include "TextAlignment.h"
#include "View.h"

#include <optional>
#include <string>

namespace ui {

// A piece of read-only text (the phone's UILabel). It takes no touches by default. Its size comes
// from the deterministic text measurement (TextMeasure).
class Label : public View {
public:
    Label();
    explicit Label(Rect frame);
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(Font font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = std::move(color); }
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color) { highlightedTextColor_ = std::move(color); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    // 0: as many lines as needed; 1 by default.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines) { lines_ = lines; }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode mode) { lineBreak_ = mode; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFont_ = adjusts; }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size) { minimumFontSize_ = size; }
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor) { minimumScaleFactor_ = factor; }
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color) { shadowColor_ = std::move(color); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; }

    // The lines the text shows within the label's width (all of them; the renderer cuts nothing).
    std::vector<std::string> displayedLines() const;

    // The text's size: one line when numberOfLines is 1, else wrapped within `size`'s width.
    Size sizeThatFits(Size size) const override;

private:
    std::string text_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncatingTail;
    bool adjustsFont_ = false;
    double minimumFontSize_ = 0;
    double minimumScaleFactor_ = 0;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace ui
