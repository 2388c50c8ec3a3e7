#include "NavigationBar.h"

#include "Device.h"
#include "NavigationBarAppearance.h"
#include "SystemTexts.h"

namespace ui {

NavigationBar::NavigationBar() : NavigationBar(Rect{0, 0, 320, kHeight}) {}

NavigationBar::NavigationBar(Rect frame)
    : View(frame), translucent_(Device::currentDevice().systemVersionNumber() >= 7.0) {}

NavigationBar::~NavigationBar() {
    for (const auto& item : items_) {
        item->onChange_ = nullptr;
    }
}

NavigationBarAppearance& NavigationBar::appearance() { return NavigationBarAppearance::shared(); }

std::optional<Color> NavigationBar::barTintColor() const {
    return barTintColor_ ? barTintColor_ : appearance().barTintColor();
}

std::optional<Color> NavigationBar::effectiveTintColor() const {
    return tintColor() ? tintColor() : appearance().tintColor();
}

ImagePtr NavigationBar::backgroundImage() const {
    return backgroundImage_ ? backgroundImage_ : appearance().backgroundImage();
}

ImagePtr NavigationBar::shadowImage() const { return shadowImage_ ? shadowImage_ : appearance().shadowImage(); }

TextAttributes NavigationBar::titleTextAttributes() const {
    if (titleTextAttributes_) {
        return *titleTextAttributes_;
    }
    return appearance().titleTextAttributes().value_or(TextAttributes{});
}

void NavigationBar::setItems(std::vector<NavigationItemPtr> items, bool) {
    items_ = std::move(items);
    refreshItemViews();
}

void NavigationBar::pushNavigationItem(NavigationItemPtr item, bool) {
    if (item) {
        items_.push_back(std::move(item));
        refreshItemViews();
    }
}

NavigationItemPtr NavigationBar::popNavigationItem(bool) {
    if (items_.empty()) {
        return nullptr;
    }
    NavigationItemPtr top = items_.back();
    items_.pop_back();
    refreshItemViews();
    return top;
}

bool NavigationBar::showsBackButton() const {
    NavigationItem* top = topItem();
    if (top == nullptr || backItem() == nullptr || top->hidesBackButton()) {
        return false;
    }
    return top->leftBarButtonItems().empty() || top->leftItemsSupplementBackButton();
}

std::string NavigationBar::backButtonTitle() const {
    if (!showsBackButton()) {
        return {};
    }
    NavigationItem* below = backItem();
    if (below->backBarButtonItem() && !below->backBarButtonItem()->title().empty()) {
        return below->backBarButtonItem()->title();
    }
    if (!below->title().empty()) {
        return below->title();
    }
    return SystemTexts::kBack;
}

Size NavigationBar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : 320, kHeight}; }

void NavigationBar::refreshItemViews() {
    for (auto& view : itemViews_) {
        if (view->superview() == this) {
            view->removeFromSuperview();
        }
    }
    itemViews_.clear();
    for (const auto& item : items_) {
        item->onChange_ = nullptr;
    }
    NavigationItem* top = topItem();
    if (top == nullptr) {
        return;
    }
    top->onChange_ = [this] { refreshItemViews(); };
    auto adopt = [this](const ViewPtr& view) {
        if (view) {
            itemViews_.push_back(view);
            addSubview(view);
        }
    };
    for (const auto& item : top->leftBarButtonItems()) {
        adopt(item->customView());
    }
    adopt(top->titleView());
    for (const auto& item : top->rightBarButtonItems()) {
        adopt(item->customView());
    }
    setNeedsLayout();
    layoutSubviews();
}

void NavigationBar::layoutSubviews() {
    NavigationItem* top = topItem();
    if (top == nullptr) {
        return;
    }
    const double width = bounds().width();
    const double height = bounds().height();
    auto centreY = [height](Rect f) { return (height - f.height()) / 2; };
    double x = 5;
    for (const auto& item : top->leftBarButtonItems()) {
        if (const ViewPtr& view = item->customView()) {
            Rect f = view->frame();
            view->setFrame({x, centreY(f), f.width(), f.height()});
            x += f.width() + 5;
        }
    }
    double right = width - 5;
    for (const auto& item : top->rightBarButtonItems()) {
        if (const ViewPtr& view = item->customView()) {
            Rect f = view->frame();
            right -= f.width();
            view->setFrame({right, centreY(f), f.width(), f.height()});
            right -= 5;
        }
    }
    if (const ViewPtr& title = top->titleView()) {
        Rect f = title->frame();
        title->setFrame({(width - f.width()) / 2, centreY(f), f.width(), f.height()});
    }
}

}  // namespace ui
