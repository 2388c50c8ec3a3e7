#include "TabBar.h"

#include "Device.h"

namespace ui {

TabBar::TabBar() : TabBar(Rect{0, 0, 320, kHeight}) {}

TabBar::TabBar(Rect frame) : View(frame), translucent_(Device::currentDevice().systemVersionNumber() >= 7.0) {}

void TabBar::setItems(std::vector<TabBarItemPtr> items, bool) {
    items_ = std::move(items);
    if (selected_ != nullptr && indexOfItem(*selected_) < 0) {
        selected_ = nullptr;
    }
}

int TabBar::indexOfItem(const TabBarItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == &item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace ui
