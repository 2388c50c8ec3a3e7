#pragma once

#include "Image.h"
#include "TabBarItem.h"
#include "View.h"

#include <vector>

namespace ui {

class TabBarDelegate;

// The row of tabs at the bottom of a tab bar controller (the phone's UITabBar), 49 points high.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    TabBar();
    explicit TabBar(Rect frame);
    std::string className() const override { return "TabBar"; }

    const std::vector<TabBarItemPtr>& items() const { return items_; }
    void setItems(std::vector<TabBarItemPtr> items, bool animated = false);
    TabBarItem* selectedItem() const { return selected_; }
    void setSelectedItem(TabBarItem* item) { selected_ = item; }
    int indexOfItem(const TabBarItem& item) const;
    TabBarDelegate* delegate() const { return delegate_; }
    void setDelegate(TabBarDelegate* delegate) { delegate_ = delegate; }

    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) { barTintColor_ = std::move(color); }
    const std::optional<Color>& selectedImageTintColor() const { return selectedImageTintColor_; }
    void setSelectedImageTintColor(std::optional<Color> color) { selectedImageTintColor_ = std::move(color); }
    const ImagePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(ImagePtr image) { backgroundImage_ = std::move(image); }
    const ImagePtr& selectionIndicatorImage() const { return selectionIndicatorImage_; }
    void setSelectionIndicatorImage(ImagePtr image) { selectionIndicatorImage_ = std::move(image); }
    // Translucent by default from system version 7.
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) { translucent_ = translucent; }

private:
    std::vector<TabBarItemPtr> items_;
    TabBarItem* selected_ = nullptr;
    TabBarDelegate* delegate_ = nullptr;
    std::optional<Color> barTintColor_;
    std::optional<Color> selectedImageTintColor_;
    ImagePtr backgroundImage_;
    ImagePtr selectionIndicatorImage_;
    bool translucent_;
};

}  // namespace ui
