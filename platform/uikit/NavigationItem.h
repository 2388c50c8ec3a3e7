#pragma once

#include "BarButtonItem.h"
#include "View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// What a navigation bar shows for one screen (the phone's UINavigationItem).
class NavigationItem {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const ViewPtr& titleView() const { return titleView_; }
    void setTitleView(ViewPtr view) {
        titleView_ = std::move(view);
        changed();
    }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string prompt) { prompt_ = std::move(prompt); }

    BarButtonItemPtr leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    BarButtonItemPtr rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    // The item the next screen's back button shows for this one (its title is used).
    const BarButtonItemPtr& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemPtr item) { back_ = std::move(item); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool value) { supplementBack_ = value; }

private:
    friend class NavigationBar;
    void changed() {
        if (onChange_) {
            onChange_();
        }
    }

    std::function<void()> onChange_;
    std::string title_;
    ViewPtr titleView_;
    std::string prompt_;
    std::vector<BarButtonItemPtr> left_;
    std::vector<BarButtonItemPtr> right_;
    BarButtonItemPtr back_;
    bool hidesBackButton_ = false;
    bool supplementBack_ = false;
};

using NavigationItemPtr = std::shared_ptr<NavigationItem>;

}  // namespace ui
