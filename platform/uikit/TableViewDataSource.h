#pragma once

#include "IndexPath.h"
#include "TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class TableView;

// Supplies a table's sections, rows and cells (the phone's UITableViewDataSource). The row count and
// the cells are required; every other method is optional.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int tableViewNumberOfRowsInSection(TableView& tableView, int section) = 0;
    // Must return a cell; returning nullptr is a fault the table reports with std::logic_error.
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) = 0;
    virtual int numberOfSectionsInTableView(TableView& tableView) {
        (void)tableView;
        return 1;
    }
    // Empty: no title.
    virtual std::string tableViewTitleForHeaderInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return {};
    }
    virtual std::string tableViewTitleForFooterInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return {};
    }
    virtual bool tableViewCanEditRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
        return true;
    }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
        return false;
    }
    // A person confirmed a deletion (or an insertion) of the row.
    virtual void tableViewCommitEditingStyle(TableView& tableView, TableViewCell::EditingStyle editingStyle,
                                             IndexPath indexPath) {
        (void)tableView, (void)editingStyle, (void)indexPath;
    }
    virtual void tableViewMoveRowAtIndexPath(TableView& tableView, IndexPath from, IndexPath to) {
        (void)tableView, (void)from, (void)to;
    }
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView& tableView) {
        (void)tableView;
        return {};
    }
};

}  // namespace ui
