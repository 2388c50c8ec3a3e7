#pragma once

#include "BarButtonItem.h"
#include "TableViewController.h"
#include "Value.h"

#include <memory>
#include <string>

// The notices list "公告": the notices stored by NoticeManager, newest first as stored, each marked
// read when opened (its web page, when it has one, opens in the activity page screen). Deleted
// notices leave the list and their ids join the deleted list so that they are not stored again.
// Shown modally inside a navigation controller of its own; its back button dismisses it.
class NoticeViewController : public ui::TableViewController {
public:
    static constexpr int kEmptyPictureTag = 101;

    NoticeViewController();
    std::string className() const override { return "NoticeViewController"; }

    const fnd::Value::Array& noticeArray() const { return noticeArray_; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void backAction();
    void editBtn();
    void doneBtn();

private:
    // The picture of an empty list.
    void noticeEmpty();
    void writeNotices() const;

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    void tableViewCommitEditingStyle(ui::TableView& tableView, ui::TableViewCell::EditingStyle editingStyle,
                                     ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                          ui::IndexPath indexPath) override;

    fnd::Value::Array noticeArray_;
    ui::BarButtonItemPtr editItem_;
    ui::BarButtonItemPtr doneItem_;
    std::shared_ptr<ui::View> emptyPicture_;
};
