#include "PageControl.h"

#include <algorithm>

namespace ui {

PageControl::PageControl() : PageControl(Rect{}) {}

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(pages, 0);
    current_ = std::clamp(current_, 0, std::max(pages_ - 1, 0));
}

void PageControl::setCurrentPage(int page) { current_ = std::clamp(page, 0, std::max(pages_ - 1, 0)); }

void PageControl::performTap() {
    auto keep = weak_from_this().lock();
    sendActionsForControlEvents(ControlEvent::TouchDown);
    if (current_ + 1 < pages_) {
        ++current_;
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

}  // namespace ui
