#include "Toolbar.h"

#include "TextMeasure.h"

namespace ui {

namespace {

// Width a plain item takes in the bar: its text in the 13-point bar font plus padding.
double itemWidth(const BarButtonItem& item) {
    if (item.width() > 0) {
        return item.width();
    }
    if (const ViewPtr& view = item.customView()) {
        return view->frame().width();
    }
    if (item.systemItem() == BarButtonItem::SystemItem::FlexibleSpace ||
        item.systemItem() == BarButtonItem::SystemItem::FixedSpace) {
        return 0;
    }
    return TextMeasure::width(item.displayTitle(), Font::boldSystemFontOfSize(13)) + 20;
}

}  // namespace

Toolbar::Toolbar() : Toolbar(Rect{0, 0, 320, kHeight}) {}

Toolbar::Toolbar(Rect frame) : View(frame) {}

void Toolbar::setItems(std::vector<BarButtonItemPtr> items, bool) {
    for (auto& view : itemViews_) {
        if (view->superview() == this) {
            view->removeFromSuperview();
        }
    }
    itemViews_.clear();
    items_ = std::move(items);
    for (const auto& item : items_) {
        if (const ViewPtr& view = item->customView()) {
            itemViews_.push_back(view);
            addSubview(view);
        }
    }
    setNeedsLayout();
    layoutSubviews();
}

void Toolbar::layoutSubviews() {
    const double padding = 6;
    double fixed = padding * 2;
    int flexible = 0;
    for (const auto& item : items_) {
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) {
            ++flexible;
        } else {
            fixed += itemWidth(*item) + padding;
        }
    }
    double spare = bounds().width() - fixed;
    double flexibleWidth = flexible > 0 && spare > 0 ? spare / flexible : 0;
    double x = padding;
    for (const auto& item : items_) {
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) {
            x += flexibleWidth;
            continue;
        }
        double w = itemWidth(*item);
        if (const ViewPtr& view = item->customView()) {
            Rect f = view->frame();
            view->setFrame({x, (bounds().height() - f.height()) / 2, f.width(), f.height()});
        }
        x += w + padding;
    }
}

}  // namespace ui
