#pragma once

#include "Color.h"
#include "Font.h"
#include "Geometry.h"

#include <optional>

namespace ui {

// Title text attributes of bars and bar items (colour, font, shadow); unset parts keep the default.
struct TextAttributes {
    std::optional<Color> textColor;
    std::optional<Font> font;
    std::optional<Color> shadowColor;
    std::optional<Size> shadowOffset;
    friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

}  // namespace ui
