#pragma once

#include "Image.h"
#include "NavigationItem.h"
#include "TextAttributes.h"
#include "View.h"

#include <optional>
#include <vector>

namespace ui {

class NavigationBarAppearance;

// The bar at the top of a navigation controller (the phone's UINavigationBar), 44 points high. It
// shows its top item: the title (or title view), the left items or a back button for the item
// below, and the right items. Items with custom views have those views placed in the bar as
// subviews; other items are drawn by the renderer and tapped through the driver. A bar may also be
// used alone, with views added to it.
class NavigationBar : public View {
public:
    enum class BarStyle { Default, Black };
    static constexpr double kHeight = 44;

    NavigationBar();
    explicit NavigationBar(Rect frame);
    ~NavigationBar() override;
    std::string className() const override { return "NavigationBar"; }

    static NavigationBarAppearance& appearance();

    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle style) { barStyle_ = style; }
    // Translucent by default from system version 7.
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }
    // Own settings, falling back to the appearance.
    std::optional<Color> barTintColor() const;
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = std::move(color); }
    std::optional<Color> effectiveTintColor() const;
    ImagePtr backgroundImage() const;
    void setBackgroundImage(ImagePtr image) { backgroundImage_ = std::move(image); }
    ImagePtr shadowImage() const;
    void setShadowImage(ImagePtr image) { shadowImage_ = std::move(image); }
    TextAttributes titleTextAttributes() const;
    void setTitleTextAttributes(TextAttributes attributes) { titleTextAttributes_ = std::move(attributes); }

    // The stack of items; the last is shown.
    const std::vector<NavigationItemPtr>& items() const { return items_; }
    void setItems(std::vector<NavigationItemPtr> items, bool animated = false);
    void pushNavigationItem(NavigationItemPtr item, bool animated = false);
    NavigationItemPtr popNavigationItem(bool animated = false);
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back().get(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2].get(); }
    // The back button's title for the top item ("" when none is shown): the item below's back item
    // title, else its title, else "返回".
    std::string backButtonTitle() const;
    bool showsBackButton() const;

    Size sizeThatFits(Size size) const override;
    // Places the custom views of the top item's bar items and its title view.
    void layoutSubviews() override;

private:
    void refreshItemViews();

    BarStyle barStyle_ = BarStyle::Default;
    bool translucent_;
    std::optional<Color> barTintColor_;
    ImagePtr backgroundImage_;
    ImagePtr shadowImage_;
    std::optional<TextAttributes> titleTextAttributes_;
    std::vector<NavigationItemPtr> items_;
    std::vector<ViewPtr> itemViews_;
};

}  // namespace ui
