#pragma once

#include "IndexPath.h"

namespace ui {

class PopoverListView;

// Hears the choice made in a popover list (the popover list package's delegate); every method is
// optional. Answering kAutomaticHeight leaves the row 44 points high.
class PopoverListViewDelegate {
public:
    static constexpr double kAutomaticHeight = -1;

    virtual ~PopoverListViewDelegate() = default;
    virtual void popoverListViewDidSelectIndexPath(PopoverListView& popoverListView, IndexPath indexPath) {
        (void)popoverListView, (void)indexPath;
    }
    virtual double popoverListViewHeightForRowAtIndexPath(PopoverListView& popoverListView, IndexPath indexPath) {
        (void)popoverListView, (void)indexPath;
        return kAutomaticHeight;
    }
    virtual void popoverListViewCancel(PopoverListView& popoverListView) { (void)popoverListView; }
};

}  // namespace ui
