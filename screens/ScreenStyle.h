#pragma once

#include "Color.h"
#include "Screen.h"

// The look the account, content and settings screens share: the pale blue-grey background of
// their views and tables, the green accent of their bars and texts, and the height of their views
// (548 points on a 4-inch screen, 460 otherwise).
namespace screen_style {

inline ui::Color background() {
    return ui::Color::rgb(237, 240, 246);
}

inline ui::Color accent() {
    return ui::Color::rgb(124, 188, 68);
}

inline double contentHeight() {
    return ui::Screen::mainScreen().isFourInch() ? 548 : 460;
}

}  // namespace screen_style
