#pragma once

#include "Color.h"
#include "Screen.h"
#include "TableView.h"

#include <memory>

// The look the account, content and settings screens share: the pale blue-grey background of
// their views and tables, the green accent of their bars and texts, and the height of their views
// (548 points on a 4-inch screen, 460 otherwise), and their grouped tables on that background.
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

inline std::shared_ptr<ui::TableView> groupedTable(const ui::Rect& frame) {
    auto table = std::make_shared<ui::TableView>(frame, ui::TableView::Style::Grouped);
    table->setBackgroundColor(background());
    table->setBackgroundView(nullptr);
    return table;
}

}  // namespace screen_style
