#pragma once

#include "TableView.h"
#include "TableViewCell.h"
#include "Value.h"

#include <cstddef>
#include <memory>
#include <string>

// The paging of the service's record lists: a reply's records are shown twenty at a time, and a
// last "more" row (present once twenty or more are shown) reveals the next twenty.
class RecordPages {
public:
    static constexpr std::size_t kPageSize = 20;

    // Takes the records of a reply and shows the first page of them (dropping what was shown).
    void showFirstPage(fnd::Value::Array records);
    // Shows the next page; returns how many records it added (0 when none were waiting).
    std::size_t showNextPage();

    const fnd::Value::Array& items() const { return items_; }
    bool hasWaiting() const { return next_ < waiting_.size(); }
    // The shown records plus the "more" row once a whole page is shown; 0 when nothing is shown.
    int rowCount() const;
    bool isMoreRow(int row) const { return row == static_cast<int>(items_.size()); }

    // Shows the next page in section 0 of `table` (rows inserted with a fade); once nothing waits,
    // the "more" row reads `noMoreText`.
    void appendNextPageTo(ui::TableView& table, const std::string& noMoreText);
    // The "more" row's cell: centred dark grey "更多" while records wait, else `noMoreText`.
    std::shared_ptr<ui::TableViewCell> moreCell(ui::TableView& table, const std::string& noMoreText) const;

private:
    // The reply's records; those from next_ on wait to be shown. A page costs its own twenty
    // records, however many wait.
    fnd::Value::Array waiting_;
    std::size_t next_ = 0;
    fnd::Value::Array items_;
};
