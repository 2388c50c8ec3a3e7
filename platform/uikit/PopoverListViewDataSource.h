#pragma once

#include "IndexPath.h"
#include "TableViewCell.h"

#include <memory>

namespace ui {

class PopoverListView;

// Supplies the rows of a popover list (the popover list package's data source).
class PopoverListViewDataSource {
public:
    virtual ~PopoverListViewDataSource() = default;
    virtual int popoverListViewNumberOfRowsInSection(PopoverListView& popoverListView, int section) = 0;
    virtual std::shared_ptr<TableViewCell> popoverListViewCellForIndexPath(PopoverListView& popoverListView,
                                                                           IndexPath indexPath) = 0;
};

}  // namespace ui
