#pragma once

#include "BaseViewController.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"

#include <memory>
#include <string>

class FeedbackTypeViewControllerDelegate;

// The feedback type picker "反馈类型": one row per type, in the order of their codes. A tapped
// row becomes feedbacktype() and is handed to the delegate, which pops the picker; without a
// delegate a tap changes nothing.
class FeedbackTypeViewController : public BaseViewController, private ui::TableViewDataSource, private ui::TableViewDelegate {
public:
    static constexpr int kTypeCount = 4;

    FeedbackTypeViewController();
    std::string className() const override { return "FeedbackTypeViewController"; }

    // The text of a type code: the picker's row and the form's type button ("其他" above 3).
    static std::string typeText(int code);

    FeedbackTypeViewControllerDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(FeedbackTypeViewControllerDelegate* delegate) { delegate_ = delegate; }
    int feedbacktype() const { return feedbacktype_; }
    void setFeedbacktype(int type) { feedbacktype_ = type; }

    void loadView() override;
    void backAction() override;

private:
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    FeedbackTypeViewControllerDelegate* delegate_ = nullptr;
    int feedbacktype_ = 0;
    std::shared_ptr<ui::TableView> table_;
};
