/*
 * Pages one reply's records into section 0 of a table: showFirstPage takes the array, showNextPage
 * moves the next twenty from waiting_ into items_, and the rows are items_ plus a trailing "more"
 * row whose text appendNextPageTo and moreCell keep in step with hasWaiting().
 */
#include "RecordPages.h"

#include "Label.h"
#include "TextAlignment.h"

#include <algorithm>
#include <iterator>

void RecordPages::showFirstPage(fnd::Value::Array records) {
    waiting_ = std::move(records);
    next_ = 0;
    items_.clear();
    showNextPage();
}

std::size_t RecordPages::showNextPage() {
    // With 45 records and next_ at 40, count is 5 and next_ reaches 45, so hasWaiting() turns
    // false.
    const std::size_t count = std::min(kPageSize, waiting_.size() - next_);
    const auto first = waiting_.begin() + static_cast<std::ptrdiff_t>(next_);
    items_.insert(items_.end(), std::make_move_iterator(first), std::make_move_iterator(first + static_cast<std::ptrdiff_t>(count)));
    next_ += count;
    return count;
}

int RecordPages::rowCount() const {
    if (items_.empty()) return 0;
    // A first page under twenty gets no "more" row: 12 records give 12 rows, 20 give 21.
    return static_cast<int>(items_.size()) + (items_.size() >= kPageSize ? 1 : 0);
}

void RecordPages::appendNextPageTo(ui::TableView& table, const std::string& noMoreText) {
    if (!hasWaiting()) return;
    const int first = static_cast<int>(items_.size());
    const std::size_t added = showNextPage();
    std::vector<ui::IndexPath> rows;
    for (std::size_t i = 0; i < added; ++i) rows.push_back({0, first + static_cast<int>(i)});
    table.insertRowsAtIndexPaths(rows, ui::TableView::RowAnimation::Fade);
    // After the last page the "more" row sits at items_.size(), below the new rows; when the table
    // gives no cell for it here, moreCell sets its text when it is made.
    if (hasWaiting()) return;
    if (ui::TableViewCell* more = table.cellForRowAtIndexPath({0, static_cast<int>(items_.size())}))
        more->textLabel().setText(noMoreText);
}

std::shared_ptr<ui::TableViewCell> RecordPages::moreCell(ui::TableView& table, const std::string& noMoreText) const {
    auto cell = table.dequeueReusableCellWithIdentifier("loadmore");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "loadmore");
    cell->textLabel().setTextAlignment(ui::TextAlignment::Center);
    cell->textLabel().setTextColor(ui::Color::darkGrayColor());
    cell->textLabel().setText(hasWaiting() ? "更多" : noMoreText);
    return cell;
}
