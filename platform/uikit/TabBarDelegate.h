#pragma once

namespace ui {

class TabBar;
class TabBarItem;

// Hears which tab a person chose (the phone's UITabBarDelegate).
class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void tabBarDidSelectItem(TabBar& tabBar, TabBarItem& item) { (void)tabBar, (void)item; }
};

}  // namespace ui
