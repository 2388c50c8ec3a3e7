#pragma once

#include "Font.h"
#include "Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Deterministic text measurement, the same on every machine: a wide character (CJK, kana, hangul,
// full-width forms) advances one em (the font's size), every other character half an em; a line is
// the font's lineHeight() high. Lines break at "\n", and when a width is given, between words
// (runs of non-space narrow characters) or before any wide character; a word longer than the width
// is broken between characters.
class TextMeasure {
public:
    // Width of `text` on one line ("\n" counts as nothing).
    static double width(std::string_view text, const Font& font);
    // The lines `text` is broken into within `maxWidth` (no limit when maxWidth <= 0). Trailing
    // spaces at a break are dropped.
    static std::vector<std::string> lines(std::string_view text, const Font& font, double maxWidth);
    // The size the text takes within `constraint` (a zero component means unlimited), with at most
    // `maxLines` lines (0: any number). Both components are rounded up to whole points, as the
    // phone's sizeWithFont:constrainedToSize: does.
    static Size size(std::string_view text, const Font& font, Size constraint = {}, int maxLines = 0);
};

}  // namespace ui
