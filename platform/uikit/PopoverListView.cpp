#include "PopoverListView.h"

#include "Application.h"
#include "Control.h"
#include "Label.h"
#include "PopoverListViewDataSource.h"
#include "PopoverListViewDelegate.h"
#include "TableView.h"
#include "Window.h"

namespace ui {

namespace {

constexpr double kTitleHeight = 32;

}  // namespace

PopoverListView::PopoverListView(Rect frame)
    : View(frame),
      title_(std::make_shared<Label>()),
      table_(std::make_shared<TableView>(Rect{0, kTitleHeight, frame.width(), frame.height() - kTitleHeight},
                                         TableView::Style::Plain)),
      overlay_(std::make_shared<Control>(Rect{})) {
    setBackgroundColor(Color::whiteColor());
    title_->setFont(Font::boldSystemFontOfSize(16));
    title_->setFrame({10, 0, frame.width() - 20, kTitleHeight});
    addSubview(title_);
    table_->setDataSource(this);
    table_->setDelegate(this);
    addSubview(table_);
    overlay_->setBackgroundColor(Color::colorWithWhite(0, 0.5));
    overlay_->addTarget(ControlEvent::TouchUpInside, [this](Control&) { cancel(); });
}

PopoverListView::~PopoverListView() {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
}

void PopoverListView::setDatasource(PopoverListViewDataSource* dataSource) {
    dataSource_ = dataSource;
    table_->reloadData();
}

void PopoverListView::show() {
    Window* window = Application::sharedApplication().keyWindow();
    if (window == nullptr) {
        return;
    }
    overlay_->setFrame(window->bounds());
    window->addSubview(overlay_);
    window->addSubview(shared());
    table_->reloadData();
}

void PopoverListView::dismiss() {
    auto keep = weak_from_this().lock();
    overlay_->removeFromSuperview();
    removeFromSuperview();
}

void PopoverListView::cancel() {
    auto keep = weak_from_this().lock();
    if (delegate_) {
        delegate_->popoverListViewCancel(*this);
    }
    dismiss();
}

void PopoverListView::layoutSubviews() {
    Rect b = bounds();
    title_->setFrame({10, 0, b.width() - 20, kTitleHeight});
    table_->setFrame({0, kTitleHeight, b.width(), b.height() - kTitleHeight});
}

int PopoverListView::tableViewNumberOfRowsInSection(TableView&, int section) {
    return dataSource_ ? dataSource_->popoverListViewNumberOfRowsInSection(*this, section) : 0;
}

std::shared_ptr<TableViewCell> PopoverListView::tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) {
    return dataSource_ ? dataSource_->popoverListViewCellForIndexPath(*this, indexPath) : nullptr;
}

double PopoverListView::tableViewHeightForRowAtIndexPath(TableView&, IndexPath indexPath) {
    return delegate_ ? delegate_->popoverListViewHeightForRowAtIndexPath(*this, indexPath)
                     : PopoverListViewDelegate::kAutomaticHeight;
}

void PopoverListView::tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath indexPath) {
    auto keep = weak_from_this().lock();
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (delegate_) {
        delegate_->popoverListViewDidSelectIndexPath(*this, indexPath);
    }
    dismiss();
}

}  // namespace ui
