#include "TableViewController.h"

#include "Screen.h"

#include <stdexcept>

namespace ui {

TableViewController::TableViewController(TableView::Style style) : style_(style) {}

TableView& TableViewController::tableView() { return *tableViewShared(); }

std::shared_ptr<TableView> TableViewController::tableViewShared() {
    auto table = std::dynamic_pointer_cast<TableView>(view());
    if (!table) {
        throw std::logic_error(className() + ": the view of a table view controller must be a table view");
    }
    return table;
}

void TableViewController::setTableView(std::shared_ptr<TableView> tableView) {
    if (tableView) {
        tableView->setDataSource(this);
        tableView->setDelegate(this);
    }
    setView(std::move(tableView));
}

void TableViewController::loadView() {
    setTableView(std::make_shared<TableView>(Screen::mainScreen().applicationFrame(), style_));
}

void TableViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    TableView& table = tableView();
    if (!loadedData_) {
        loadedData_ = true;
        table.reloadData();
    }
    if (clearsSelection_) {
        for (const IndexPath& indexPath : std::set<IndexPath>(table.indexPathsForSelectedRows())) {
            table.deselectRowAtIndexPath(indexPath, animated);
        }
    }
}

void TableViewController::setEditing(bool editing, bool animated) {
    ViewController::setEditing(editing, animated);
    tableView().setEditing(editing, animated);
}

int TableViewController::tableViewNumberOfRowsInSection(TableView&, int) { return 0; }

std::shared_ptr<TableViewCell> TableViewController::tableViewCellForRowAtIndexPath(TableView&, IndexPath) {
    return nullptr;
}

}  // namespace ui
