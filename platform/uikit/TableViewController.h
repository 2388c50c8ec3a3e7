#pragma once

#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "ViewController.h"

#include <memory>

namespace ui {

// A screen that is one table (the phone's UITableViewController): its view is the table, and it is
// the table's data source and delegate. The table loads its data when it first appears and, with
// clearsSelectionOnViewWillAppear, loses its selection whenever it appears.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableView::Style style = TableView::Style::Plain);
    std::string className() const override { return "TableViewController"; }

    TableView& tableView();
    std::shared_ptr<TableView> tableViewShared();
    void setTableView(std::shared_ptr<TableView> tableView);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;

private:
    TableView::Style style_;
    bool clearsSelection_ = true;
    bool loadedData_ = false;
};

}  // namespace ui
