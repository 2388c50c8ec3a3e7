#include "NavigationItem.h"

namespace ui {

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool) {
    left_.clear();
    if (item) {
        left_.push_back(std::move(item));
    }
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    left_ = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool) {
    right_.clear();
    if (item) {
        right_.push_back(std::move(item));
    }
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
    right_ = std::move(items);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBackButton_ = hides;
    changed();
}

}  // namespace ui
