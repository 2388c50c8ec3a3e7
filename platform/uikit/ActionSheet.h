#pragma once

#include "Popup.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ActionSheetDelegate;
class View;

// A sheet of choices from the bottom of the screen (the phone's UIActionSheet). Button indices: the
// destructive button (when given) first, then the other buttons in order, then the cancel button
// (when given). The delegate is not owned.
class ActionSheet : public Popup {
public:
    enum class Style { Automatic, Default, BlackTranslucent, BlackOpaque };

    // Use std::make_shared.
    ActionSheet(std::string title, ActionSheetDelegate* delegate, std::string cancelButtonTitle,
                std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});

    std::string className() const override { return "ActionSheet"; }

    ActionSheetDelegate* delegate() const { return delegate_; }
    void setDelegate(ActionSheetDelegate* delegate) { delegate_ = delegate; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    int firstOtherButtonIndex() const { return firstOther_; }
    Style actionSheetStyle() const { return style_; }
    void setActionSheetStyle(Style style) { style_ = style; }

    // All show the sheet over the key window; the view only says where it was asked for.
    void showInView(View& view);
    void showFromTabBar(View& tabBar);
    void showFromToolbar(View& toolbar);

protected:
    void notifyWillPresent() override;
    void notifyDidPresent() override;
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;

private:
    ActionSheetDelegate* delegate_;
    int destructiveIndex_ = -1;
    int firstOther_ = -1;
    Style style_ = Style::Automatic;
};

using ActionSheetPtr = std::shared_ptr<ActionSheet>;

}  // namespace ui
