#pragma once

#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "View.h"

#include <memory>

namespace ui {

class Control;
class Label;
class PopoverListViewDataSource;
class PopoverListViewDelegate;
class TableView;

// A titled list that pops up over the key window (the popover list package): a dimmed overlay, a
// title and a table whose rows come from the data source. Choosing a row tells the delegate and
// closes the list; a tap on the overlay cancels it.
class PopoverListView : public View, private TableViewDataSource, private TableViewDelegate {
public:
    explicit PopoverListView(Rect frame);
    ~PopoverListView() override;
    std::string className() const override { return "PopoverListView"; }

    Label& titleName() { return *title_; }
    TableView& listView() { return *table_; }
    PopoverListViewDataSource* datasource() const { return dataSource_; }
    void setDatasource(PopoverListViewDataSource* dataSource);
    PopoverListViewDelegate* delegate() const { return delegate_; }
    void setDelegate(PopoverListViewDelegate* delegate) { delegate_ = delegate; }

    // Puts the overlay and the list on the key window.
    void show();
    void dismiss();
    bool isShown() const { return superview() != nullptr; }
    // A tap outside the list: cancel.
    void cancel();

    void layoutSubviews() override;

private:
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;

    std::shared_ptr<Label> title_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<Control> overlay_;
    PopoverListViewDataSource* dataSource_ = nullptr;
    PopoverListViewDelegate* delegate_ = nullptr;
};

using PopoverListViewPtr = std::shared_ptr<PopoverListView>;

}  // namespace ui
