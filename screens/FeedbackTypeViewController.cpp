/*
 * Lists the four feedback types in a grouped table, with the row index serving as the type code.
 * Tapping a row stores that code in feedbacktype_ and then calls the delegate, which reads it back
 * from the picker. typeText is also used by the form to title its type button.
 */
#include "FeedbackTypeViewController.h"

#include "FeedbackTypeViewControllerDelegate.h"
#include "Label.h"
#include "NavigationController.h"
#include "ScreenStyle.h"

#include <array>

namespace {

// Indexed by type code 0 to 3.
const std::array<const char*, FeedbackTypeViewController::kTypeCount> kTypeTexts = {
    "信号太弱，无法连接", "认证失败", "信号质量太差", "其他"};

}  // namespace

FeedbackTypeViewController::FeedbackTypeViewController() {
    setTitle("反馈类型");
}

std::string FeedbackTypeViewController::typeText(int code) {
    // Any out-of-range code falls back to the last text. For example, both -1 and 7 give "其他".
    if (code < 0 || code >= kTypeCount) return kTypeTexts.back();
    return kTypeTexts.at(static_cast<std::size_t>(code));
}

void FeedbackTypeViewController::loadView() {
    const ui::Rect frame(0, 0, 320, screen_style::contentHeight());
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);
    table_ = std::make_shared<ui::TableView>(frame, ui::TableView::Style::Grouped);
    table_->setBackgroundColor(screen_style::background());
    table_->setBackgroundView(nullptr);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
}

void FeedbackTypeViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

int FeedbackTypeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return kTypeCount;
}

std::shared_ptr<ui::TableViewCell> FeedbackTypeViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                             ui::IndexPath indexPath) {
    // Cells are reused under the identifier "feedCell"; a new one is made only when none is free.
    auto cell = tableView.dequeueReusableCellWithIdentifier("feedCell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "feedCell");
    cell->textLabel().setText(typeText(indexPath.row));
    return cell;
}

void FeedbackTypeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Without a delegate, the stored type stays unchanged.
    if (delegate_ == nullptr) return;
    // The delegate pops the picker: keep it for the rest of this call.
    const auto self = shared();
    // Stored before the callback, because the delegate reads feedbacktype() from the picker.
    feedbacktype_ = indexPath.row;
    delegate_->feedbackTypeDidSelection(*this);
}
