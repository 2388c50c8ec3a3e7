#pragma once

#include "IndexPath.h"
#include "ScrollViewDelegate.h"
#include "TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class TableView;

// Shapes a table and hears a person use it (the phone's UITableViewDelegate, which also hears the
// scrolling); every method is optional. The height methods answer kAutomaticDimension by default,
// which stands for "not answered": the table then uses its own heights.
class TableViewDelegate : public ScrollViewDelegate {
public:
    static constexpr double kAutomaticDimension = -1;

    virtual double tableViewHeightForRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
        return kAutomaticDimension;
    }
    virtual double tableViewHeightForHeaderInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return kAutomaticDimension;
    }
    virtual double tableViewHeightForFooterInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return kAutomaticDimension;
    }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return nullptr;
    }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& tableView, int section) {
        (void)tableView, (void)section;
        return nullptr;
    }
    virtual void tableViewWillDisplayCell(TableView& tableView, TableViewCell& cell, IndexPath indexPath) {
        (void)tableView, (void)cell, (void)indexPath;
    }
    // The row to select instead, or nothing to refuse the selection.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView;
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
    }
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView;
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
    }
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
    }
    virtual TableViewCell::EditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
        return TableViewCell::EditingStyle::Delete;
    }
    // Empty: the platform's "删除".
    virtual std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tableView,
                                                                                  IndexPath indexPath) {
        (void)tableView, (void)indexPath;
        return {};
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
        return true;
    }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
    }
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
        (void)tableView, (void)indexPath;
    }
};

}  // namespace ui
