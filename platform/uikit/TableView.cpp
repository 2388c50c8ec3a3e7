/*
 * Implements a sectioned, scrolling list that lays rows out from a data source and keeps cells
 * only for rows inside the visible bounds. computeGeometry asks the data source and delegate for
 * every section's titles, views and heights and caches the y offsets in sections_. geometryValid_
 * and cellsValid_ mark when that cache or the on-screen cells are stale, and the ensure methods
 * rebuild them lazily. refreshVisibleCells compares the rows that intersect the bounds with
 * visible_, recycling cells into reusePool_ and asking the data source for new ones. Row and
 * section edits gather in pending_ while updateDepth_ is above zero; the outermost endUpdates
 * recomputes geometry, checks counts, and moves visible cells and selections to their new index
 * paths.
 */
#include "TableView.h"

#include "SystemTexts.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ui {

namespace {

// Without a delegate every header, row and footer height starts as this value; computeGeometry
// then picks a default whenever a height is negative.
constexpr double kAutomatic = TableViewDelegate::kAutomaticDimension;

// Clears a flag when a scope ends, also by an exception.
struct FlagGuard {
    bool& flag;
    // Sets the flag on entry; refreshVisibleCells relies on it to return early if it is re-entered
    // while it works.
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

}  // namespace

// Plain tables start with 22-point section headers and footers, grouped ones with 10; rowHeight_
// starts at kDefaultRowHeight from its field initializer.
TableView::TableView(Rect frame, Style style)
    : ScrollView(frame),
      style_(style),
      sectionHeaderHeight_(style == Style::Plain ? 22 : 10),
      sectionFooterHeight_(style == Style::Plain ? 22 : 10) {
    setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

// The data source is not owned. Both caches are dropped, so the next layout asks the new source
// again for every count, height and cell.
void TableView::setDataSource(TableViewDataSource* dataSource) {
    dataSource_ = dataSource;
    geometryValid_ = false;
    cellsValid_ = false;
    setNeedsLayout();
}

// Heights and header and footer views come from the delegate, so geometry and cells are both
// invalidated; the same pointer is also passed on to ScrollView.
void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
    geometryValid_ = false;
    cellsValid_ = false;
    setNeedsLayout();
}

// Used for rows whose delegate height is negative, or for all rows when there is no delegate;
// computeGeometry also clears cellsValid_, so cells get reframed.
void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    geometryValid_ = false;
    setNeedsLayout();
}

// Inserted at index 0 so it sits behind rows, headers and footers, and layoutSubviews keeps its
// frame equal to the bounds. The old view is removed only while it is still this table's subview.
void TableView::setBackgroundView(ViewPtr view) {
    if (backgroundView_ && backgroundView_->superview() == this) {
        backgroundView_->removeFromSuperview();
    }
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        insertSubview(backgroundView_, 0);
    }
}

// computeGeometry keeps this view's own frame height, stretches its width to the table and places
// it at content y = 0.
void TableView::setTableHeaderView(ViewPtr view) {
    if (tableHeaderView_ && tableHeaderView_->superview() == this) {
        tableHeaderView_->removeFromSuperview();
    }
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) {
        addSubview(tableHeaderView_);
    }
    geometryValid_ = false;
    setNeedsLayout();
}

// computeGeometry places this view right after the last section's footer, keeping its own height.
void TableView::setTableFooterView(ViewPtr view) {
    if (tableFooterView_ && tableFooterView_->superview() == this) {
        tableFooterView_->removeFromSuperview();
    }
    tableFooterView_ = std::move(view);
    if (tableFooterView_) {
        addSubview(tableFooterView_);
    }
    geometryValid_ = false;
    setNeedsLayout();
}

// Only cells now on screen are told; cells created later get editing_ in refreshVisibleCells.
// Geometry is not invalidated.
void TableView::setEditing(bool editing, bool animated) {
    editing_ = editing;
    for (auto& [indexPath, cell] : visible_) {
        cell->setEditing(editing, animated);
    }
}

// ---- Geometry

double TableView::defaultHeaderHeight(const std::string& title, bool hasView) const {
    // Plain style uses the fixed sectionHeaderHeight_ when there is a title or a view, and no
    // space otherwise. Grouped style measures a title in the 14-point system font across the width
    // minus 30 and adds 20, so a title measuring 17 high gives 37. Without a title it uses the
    // fixed height, even with no view.
    if (style_ == Style::Plain) {
        return !title.empty() || hasView ? sectionHeaderHeight_ : 0;
    }
    if (!title.empty()) {
        return TextMeasure::size(title, Font::systemFontOfSize(14), {bounds().width() - 30, 0}).height + 20;
    }
    return sectionHeaderHeight_;
}

double TableView::defaultFooterHeight(const std::string& title, bool hasView) const {
    // Same rules as defaultHeaderHeight, except that a grouped title gets 16 added, so a title
    // measuring 17 high gives 33.
    if (style_ == Style::Plain) {
        return !title.empty() || hasView ? sectionFooterHeight_ : 0;
    }
    if (!title.empty()) {
        return TextMeasure::size(title, Font::systemFontOfSize(14), {bounds().width() - 30, 0}).height + 16;
    }
    return sectionFooterHeight_;
}

// Walks every section and row once with a running y. For example, a 50-high table header and one
// plain section with a title, two automatic rows and no footer give a header at 50 (height 22),
// rows at 72 and 116, a footer at 160 with height 0, and a content height of 160.
void TableView::computeGeometry() {
    sections_.clear();
    const double width = bounds().width();
    double y = 0;
    if (tableHeaderView_) {
        double h = tableHeaderView_->frame().height();
        tableHeaderView_->setFrame({0, 0, width, h});
        y = h;
    }
    // Negative counts from the data source count as zero; with no data source the table has no
    // sections.
    int sectionCount = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < sectionCount; ++s) {
        SectionGeometry g;
        g.headerTitle = dataSource_->tableViewTitleForHeaderInSection(*this, s);
        g.footerTitle = dataSource_->tableViewTitleForFooterInSection(*this, s);
        if (delegate_) {
            g.headerView = delegate_->tableViewViewForHeaderInSection(*this, s);
            g.footerView = delegate_->tableViewViewForFooterInSection(*this, s);
        }
        double header = delegate_ ? delegate_->tableViewHeightForHeaderInSection(*this, s) : kAutomatic;
        g.headerY = y;
        // A negative header height selects defaultHeaderHeight, which depends on the title and on
        // whether the delegate supplied a view.
        g.headerHeight = header < 0 ? defaultHeaderHeight(g.headerTitle, g.headerView != nullptr) : header;
        y += g.headerHeight;
        int rows = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
        for (int r = 0; r < rows; ++r) {
            double h = delegate_ ? delegate_->tableViewHeightForRowAtIndexPath(*this, {s, r}) : kAutomatic;
            h = h < 0 ? rowHeight_ : h;
            g.rowY.push_back(y);
            g.rowHeight.push_back(h);
            y += h;
        }
        double footer = delegate_ ? delegate_->tableViewHeightForFooterInSection(*this, s) : kAutomatic;
        g.footerY = y;
        g.footerHeight = footer < 0 ? defaultFooterHeight(g.footerTitle, g.footerView != nullptr) : footer;
        y += g.footerHeight;
        sections_.push_back(std::move(g));
    }
    if (tableFooterView_) {
        double h = tableFooterView_->frame().height();
        tableFooterView_->setFrame({0, y, width, h});
        y += h;
    }
    // The content height is the final y, so the scroll range follows the data. cellsValid_ is
    // cleared because the cached row frames may have moved.
    setContentSize({width, y});
    geometryValid_ = true;
    cellsValid_ = false;
}

// Every geometry query comes through here, so none of them reads sections_ after a setter has
// invalidated it.
void TableView::ensureGeometry() {
    if (!geometryValid_) {
        computeGeometry();
    }
}

int TableView::numberOfSections() {
    ensureGeometry();
    return static_cast<int>(sections_.size());
}

// Answers from the cached geometry, not from the data source; sections out of range give 0.
int TableView::numberOfRowsInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) {
        return 0;
    }
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].rowY.size());
}

// A negative or out-of-range section has 0 rows, so bad sections are rejected too;
// numberOfRowsInSection also brings the geometry up to date first.
bool TableView::isValid(IndexPath indexPath) {
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

// Invalid paths give an empty Rect. The rect is in content coordinates and spans the full bounds
// width.
Rect TableView::rectForRowAtIndexPath(IndexPath indexPath) {
    if (!isValid(indexPath)) {
        return {};
    }
    const SectionGeometry& g = sections_[static_cast<std::size_t>(indexPath.section)];
    auto row = static_cast<std::size_t>(indexPath.row);
    return {0, g.rowY[row], bounds().width(), g.rowHeight[row]};
}

Rect TableView::rectForHeaderInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) {
        return {};
    }
    const SectionGeometry& g = sections_[static_cast<std::size_t>(section)];
    return {0, g.headerY, bounds().width(), g.headerHeight};
}

Rect TableView::rectForFooterInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) {
        return {};
    }
    const SectionGeometry& g = sections_[static_cast<std::size_t>(section)];
    return {0, g.footerY, bounds().width(), g.footerHeight};
}

// Returns the title cached by the last computeGeometry; sections out of range give an empty
// string.
std::string TableView::headerTitleForSection(int section) {
    ensureGeometry();
    return section >= 0 && section < static_cast<int>(sections_.size())
               ? sections_[static_cast<std::size_t>(section)].headerTitle
               : std::string{};
}

std::string TableView::footerTitleForSection(int section) {
    ensureGeometry();
    return section >= 0 && section < static_cast<int>(sections_.size())
               ? sections_[static_cast<std::size_t>(section)].footerTitle
               : std::string{};
}

// Returns the cached view, the same object that placeHeadersAndFooters places; null when out of
// range or when the delegate gave none.
ViewPtr TableView::headerViewForSection(int section) {
    ensureGeometry();
    return section >= 0 && section < static_cast<int>(sections_.size())
               ? sections_[static_cast<std::size_t>(section)].headerView
               : nullptr;
}

ViewPtr TableView::footerViewForSection(int section) {
    ensureGeometry();
    return section >= 0 && section < static_cast<int>(sections_.size())
               ? sections_[static_cast<std::size_t>(section)].footerView
               : nullptr;
}

// Take a 400-high view and a row at 500 with height 44: Middle gives 522 - 200 = 322 and Bottom
// gives 544 - 400 = 144. None scrolls only when the row sticks out above or below, and then by the
// least amount.
void TableView::scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated) {
    if (!isValid(indexPath)) {
        return;
    }
    Rect row = rectForRowAtIndexPath(indexPath);
    Rect visible = bounds();
    Point offset = contentOffset();
    switch (position) {
    case ScrollPosition::Top: offset.y = row.minY(); break;
    case ScrollPosition::Middle: offset.y = row.midY() - visible.height() / 2; break;
    case ScrollPosition::Bottom: offset.y = row.maxY() - visible.height(); break;
    case ScrollPosition::None:
        if (row.minY() < visible.minY()) {
            offset.y = row.minY();
        } else if (row.maxY() > visible.maxY()) {
            offset.y = row.maxY() - visible.height();
        }
        break;
    }
    // The target is clamped into the scrollable range, so rows near either end cannot pull the
    // content past its limits.
    Point lo = minimumContentOffset();
    Point hi = maximumContentOffset();
    offset.y = std::clamp(offset.y, lo.y, hi.y);
    setContentOffset(offset, animated);
}

// ---- Cells

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    // The cell is detached and its delete confirmation cleared before pooling. A cell with an
    // empty reuse identifier is not pooled, and the table keeps no reference to it once it leaves
    // visible_.
    if (cell->superview() == this) {
        cell->removeFromSuperview();
    }
    cell->setShowingDeleteConfirmation(false);
    if (!cell->reuseIdentifier().empty()) {
        reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
}

// Hands out the most recently pooled cell for the identifier after prepareForReuse. It returns
// null when none is pooled, and the data source must then create a cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) {
        return nullptr;
    }
    std::shared_ptr<TableViewCell> cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// Removes every view placed last time, then adds back only the section header and footer views
// that intersect the visible bounds, framing each from the cached geometry. Title-only headers and
// footers get no view here.
void TableView::placeHeadersAndFooters() {
    for (auto& view : placedSupplementaryViews_) {
        if (view->superview() == this) {
            view->removeFromSuperview();
        }
    }
    placedSupplementaryViews_.clear();
    Rect visible = bounds();
    const double width = bounds().width();
    for (const SectionGeometry& g : sections_) {
        Rect header{0, g.headerY, width, g.headerHeight};
        if (g.headerView && header.intersects(visible)) {
            g.headerView->setFrame(header);
            addSubview(g.headerView);
            placedSupplementaryViews_.push_back(g.headerView);
        }
        Rect footer{0, g.footerY, width, g.footerHeight};
        if (g.footerView && footer.intersects(visible)) {
            g.footerView->setFrame(footer);
            addSubview(g.footerView);
            placedSupplementaryViews_.push_back(g.footerView);
        }
    }
}

// Matches cells to the rows that intersect the bounds. Rows that left are recycled, rows still
// visible only get their frame reset, and newly visible rows ask the data source for a cell. Every
// row is tested, so the cost grows with the total row count.
void TableView::refreshVisibleCells() {
    // A data source or delegate callback, or a subview change, that leads back here while cells
    // are changing returns at once.
    if (updatingCells_) {
        return;
    }
    FlagGuard guard(updatingCells_);
    ensureGeometry();
    Rect visible = bounds();
    const double width = visible.width();
    std::set<IndexPath> wanted;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SectionGeometry& g = sections_[s];
        for (std::size_t r = 0; r < g.rowY.size(); ++r) {
            if (Rect{0, g.rowY[r], width, g.rowHeight[r]}.intersects(visible)) {
                wanted.insert({static_cast<int>(s), static_cast<int>(r)});
            }
        }
    }
    // Cells are recycled before new ones are requested, so the data source can dequeue the very
    // cells that just left the screen.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first) == 0) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (const IndexPath& indexPath : wanted) {
        auto existing = visible_.find(indexPath);
        if (existing != visible_.end()) {
            existing->second->setFrame(rectForRowAtIndexPath(indexPath));
            continue;
        }
        std::shared_ptr<TableViewCell> cell = dataSource_->tableViewCellForRowAtIndexPath(*this, indexPath);
        if (!cell) {
            // On this throw cellsValid_ stays false, and the guard still clears updatingCells_.
            throw std::logic_error("table view data source returned no cell for row " + indexPath.description());
        }
        // A reused cell may carry old state, so editing and selection are set from the table
        // before the cell is shown.
        cell->setEditing(editing_);
        cell->setSelected(selected_.count(indexPath) > 0);
        cell->setFrame(rectForRowAtIndexPath(indexPath));
        addSubview(cell);
        visible_[indexPath] = cell;
        if (delegate_) {
            delegate_->tableViewWillDisplayCell(*this, *cell, indexPath);
        }
    }
    placeHeadersAndFooters();
    cellsValid_ = true;
    // Recorded so that ensureVisibleCells can tell a scroll or resize apart from a call where
    // nothing changed.
    boundsOfCells_ = bounds();
}

// Refreshes only when geometry or cells were invalidated, or when the bounds moved since the last
// refresh.
void TableView::ensureVisibleCells() {
    if (!geometryValid_ || !cellsValid_ || boundsOfCells_ != bounds()) {
        refreshVisibleCells();
    }
}

void TableView::layoutSubviews() {
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
    }
    ensureVisibleCells();
}

// Each change of the offset refreshes the cells at once, without waiting for layout; with no data
// source there is nothing to show.
void TableView::contentOffsetDidChange() {
    if (dataSource_ != nullptr) {
        refreshVisibleCells();
    }
}

// The returned pointer does not own the cell; a later scroll or update may recycle it.
TableViewCell* TableView::cellForRowAtIndexPath(IndexPath indexPath) {
    ensureVisibleCells();
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second.get();
}

// Matches by object identity, with a linear scan over the visible cells only.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    ensureVisibleCells();
    for (const auto& [indexPath, visibleCell] : visible_) {
        if (visibleCell.get() == &cell) {
            return indexPath;
        }
    }
    return std::nullopt;
}

// Paths come out in visible_'s sorted IndexPath order.
std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    ensureVisibleCells();
    std::vector<IndexPath> result;
    for (const auto& entry : visible_) {
        result.push_back(entry.first);
    }
    return result;
}

std::vector<TableViewCell*> TableView::visibleCells() {
    ensureVisibleCells();
    std::vector<TableViewCell*> result;
    for (const auto& entry : visible_) {
        result.push_back(entry.second.get());
    }
    return result;
}

// ---- Updates

void TableView::reloadData() {
    // Every visible cell returns to the pool and the selection is cleared. Geometry is recomputed
    // at once so the counts are current, and new cells arrive at the next layout because
    // computeGeometry cleared cellsValid_.
    for (auto& [indexPath, cell] : visible_) {
        recycle(cell);
    }
    visible_.clear();
    selected_.clear();
    computeGeometry();
    setNeedsLayout();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation) {
    // Inside beginUpdates/endUpdates the rows are only recorded, under their paths from before the
    // batch.
    if (updateDepth_ > 0) {
        pending_.reloadedRows.insert(indexPaths.begin(), indexPaths.end());
        return;
    }
    // Dropping the visible cells first makes refreshVisibleCells ask the data source again for
    // those rows; rows off screen need nothing.
    for (const IndexPath& indexPath : indexPaths) {
        auto it = visible_.find(indexPath);
        if (it != visible_.end()) {
            recycle(it->second);
            visible_.erase(it);
        }
    }
    computeGeometry();
    refreshVisibleCells();
}

// Works like reloadRowsAtIndexPaths, but covers every visible row in the given sections.
void TableView::reloadSections(const std::set<int>& sections, RowAnimation) {
    if (updateDepth_ > 0) {
        pending_.reloadedSections.insert(sections.begin(), sections.end());
        return;
    }
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (sections.count(it->first.section) > 0) {
            recycle(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    computeGeometry();
    refreshVisibleCells();
}

// Because of the beginUpdates/endUpdates wrapping, a lone call applies at once, while a call
// inside an outer batch only adds to pending_.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation) {
    beginUpdates();
    pending_.deletedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation) {
    beginUpdates();
    pending_.insertedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

void TableView::deleteSections(const std::set<int>& sections, RowAnimation) {
    beginUpdates();
    pending_.deletedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

void TableView::insertSections(const std::set<int>& sections, RowAnimation) {
    beginUpdates();
    pending_.insertedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    // An endUpdates without a matching beginUpdates does nothing.
    if (updateDepth_ == 0 || --updateDepth_ > 0) {
        return;
    }
    PendingUpdate update = std::move(pending_);
    // Resets pending_ explicitly, because a moved-from set is valid but its contents are
    // unspecified.
    pending_ = PendingUpdate();
    applyUpdate(update);
}

// Maps a path from before the update to its path after it, or to nothing if its row or section was
// deleted. Rows shift down for deleted rows keyed by the old section, then up for inserted rows
// keyed by the new section. Example: deletedRows {(1,0)}, insertedRows {(1,2)}, old (1,4): the row
// becomes 3 and then 4, giving (1,4).
std::optional<IndexPath> TableView::mapThroughUpdate(const PendingUpdate& update, IndexPath old) const {
    if (update.deletedSections.count(old.section) > 0 || update.deletedRows.count(old) > 0) {
        return std::nullopt;
    }
    int section = old.section;
    for (int deleted : update.deletedSections) {
        if (deleted < old.section) {
            --section;
        }
    }
    // Sets iterate in ascending order and each test uses the running section, so inserting
    // sections 0 and 1 before old section 0 moves it to 2.
    for (int inserted : update.insertedSections) {
        if (inserted <= section) {
            ++section;
        }
    }
    int row = old.row;
    for (const IndexPath& deleted : update.deletedRows) {
        if (deleted.section == old.section && deleted.row < old.row) {
            --row;
        }
    }
    for (const IndexPath& inserted : update.insertedRows) {
        if (inserted.section == section && inserted.row <= row) {
            ++row;
        }
    }
    return IndexPath{section, row};
}

// Rebuilds geometry from the already changed data source and checks the new counts against the old
// counts adjusted by the batch. It then moves the surviving visible cells and selections to their
// new paths.
void TableView::applyUpdate(const PendingUpdate& update) {
    // The old row counts are copied first, because computeGeometry replaces sections_.
    std::vector<int> oldCounts;
    for (const SectionGeometry& g : sections_) {
        oldCounts.push_back(static_cast<int>(g.rowY.size()));
    }
    // With no earlier geometry there are no old counts to compare, so the first batch on a fresh
    // table skips the checks.
    bool hadGeometry = geometryValid_ || !sections_.empty();
    computeGeometry();
    if (hadGeometry) {
        int oldSections = static_cast<int>(oldCounts.size());
        // Example: with 3 sections, 1 deleted and none inserted, the data source must now report
        // 2; otherwise std::logic_error is thrown before anything is remapped.
        int expectedSections =
            oldSections - static_cast<int>(update.deletedSections.size()) + static_cast<int>(update.insertedSections.size());
        if (numberOfSections() != expectedSections) {
            throw std::logic_error("invalid update: invalid number of sections: " + std::to_string(oldSections) +
                                   " before the update, " + std::to_string(numberOfSections()) + " after it, with " +
                                   std::to_string(update.deletedSections.size()) + " deleted and " +
                                   std::to_string(update.insertedSections.size()) + " inserted");
        }
        for (int old = 0; old < oldSections; ++old) {
            // Row -1 lets mapThroughUpdate shift only the section, since no valid row in the batch
            // adjusts it.
            std::optional<IndexPath> mapped = mapThroughUpdate(update, {old, -1});
            if (update.deletedSections.count(old) > 0 || !mapped) {
                continue;
            }
            int section = mapped->section;
            int deleted = static_cast<int>(std::count_if(update.deletedRows.begin(), update.deletedRows.end(),
                                                         [&](const IndexPath& p) { return p.section == old; }));
            int inserted = static_cast<int>(std::count_if(update.insertedRows.begin(), update.insertedRows.end(),
                                                          [&](const IndexPath& p) { return p.section == section; }));
            // Deletions are counted by old section and insertions by new section, as in
            // mapThroughUpdate; a section of 5 rows with 2 deleted and 1 inserted must now have 4.
            int expected = oldCounts[static_cast<std::size_t>(old)] - deleted + inserted;
            int actual = numberOfRowsInSection(section);
            if (actual != expected) {
                throw std::logic_error("invalid update: invalid number of rows in section " + std::to_string(section) +
                                       ": " + std::to_string(oldCounts[static_cast<std::size_t>(old)]) +
                                       " before the update, " + std::to_string(actual) + " after it, with " +
                                       std::to_string(deleted) + " deleted and " + std::to_string(inserted) +
                                       " inserted");
            }
        }
    }
    std::map<IndexPath, std::shared_ptr<TableViewCell>> remapped;
    for (auto& [indexPath, cell] : visible_) {
        std::optional<IndexPath> moved = mapThroughUpdate(update, indexPath);
        // Reloads are looked up by the old path, so a reloaded row's cell is recycled and
        // refreshVisibleCells fetches a new one.
        bool reloaded = update.reloadedRows.count(indexPath) > 0 || update.reloadedSections.count(indexPath.section) > 0;
        if (!moved || reloaded) {
            recycle(cell);
        } else {
            remapped[*moved] = cell;
        }
    }
    visible_ = std::move(remapped);
    std::set<IndexPath> selected;
    // Selected rows follow their rows; selections of deleted rows or sections are dropped without
    // any delegate calls.
    for (const IndexPath& indexPath : selected_) {
        if (std::optional<IndexPath> moved = mapThroughUpdate(update, indexPath)) {
            selected.insert(*moved);
        }
    }
    selected_ = std::move(selected);
    // Reframes the moved cells and asks the data source for rows that became visible.
    refreshVisibleCells();
}

// ---- Selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    // With several rows selected, returns the smallest path in set order.
    if (selected_.empty()) {
        return std::nullopt;
    }
    return *selected_.begin();
}

// Programmatic selection sends no will or did delegate calls, and invalid paths are ignored.
void TableView::selectRowAtIndexPath(IndexPath indexPath, bool animated, ScrollPosition position) {
    if (!isValid(indexPath)) {
        return;
    }
    if (!allowsMultipleSelection_) {
        // A copy is iterated because deselectRowAtIndexPath erases from selected_.
        for (const IndexPath& old : std::set<IndexPath>(selected_)) {
            deselectRowAtIndexPath(old, false);
        }
    }
    selected_.insert(indexPath);
    // Only an on-screen cell is updated now; a cell created later takes its selection from
    // selected_.
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(true, animated);
    }
    if (position != ScrollPosition::None) {
        scrollToRowAtIndexPath(indexPath, position, animated);
    }
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool animated) {
    // Erasing an unselected path changes nothing; only a visible cell is told.
    selected_.erase(indexPath);
    auto it = visible_.find(indexPath);
    if (it != visible_.end()) {
        it->second->setSelected(false, animated);
    }
}

bool TableView::selectRowByUser(IndexPath indexPath) {
    // Cells are brought up to date first, so the tapped row's cell exists when it is marked
    // selected.
    ensureVisibleCells();
    if (!isValid(indexPath) || !allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) {
        return false;
    }
    // A strong reference keeps the table alive while delegate callbacks run; it is null if no
    // shared_ptr owns the table.
    auto keep = weak_from_this().lock();
    // With multiple selection, a tap on a selected row turns it off; the delegate may redirect or
    // refuse the deselect, and the tap still counts as handled.
    if (allowsMultipleSelection_ && selected_.count(indexPath) > 0) {
        std::optional<IndexPath> target = delegate_ ? delegate_->tableViewWillDeselectRowAtIndexPath(*this, indexPath)
                                                    : std::optional<IndexPath>(indexPath);
        if (target) {
            deselectRowAtIndexPath(*target, false);
            if (delegate_) {
                delegate_->tableViewDidDeselectRowAtIndexPath(*this, *target);
            }
        }
        return true;
    }
    // The delegate may redirect the selection to another row or refuse it; a redirect to an
    // invalid path is refused too.
    std::optional<IndexPath> target =
        delegate_ ? delegate_->tableViewWillSelectRowAtIndexPath(*this, indexPath) : std::optional<IndexPath>(indexPath);
    if (!target || !isValid(*target)) {
        return false;
    }
    // Each other selected row goes through will-deselect and did-deselect. The delegate may refuse
    // or redirect each one, so more than one row can stay selected.
    if (!allowsMultipleSelection_) {
        for (const IndexPath& old : std::set<IndexPath>(selected_)) {
            if (old == *target) {
                continue;
            }
            std::optional<IndexPath> leaving =
                delegate_ ? delegate_->tableViewWillDeselectRowAtIndexPath(*this, old) : std::optional<IndexPath>(old);
            if (leaving) {
                deselectRowAtIndexPath(*leaving, false);
                if (delegate_) {
                    delegate_->tableViewDidDeselectRowAtIndexPath(*this, *leaving);
                }
            }
        }
    }
    selected_.insert(*target);
    if (TableViewCell* cell = cellForRowAtIndexPath(*target)) {
        cell->setSelected(true);
    }
    if (delegate_) {
        delegate_->tableViewDidSelectRowAtIndexPath(*this, *target);
    }
    return true;
}

// Without a delegate the editing style counts as delete, so only the data source's can-edit answer
// matters.
bool TableView::canDeleteRow(IndexPath indexPath) {
    if (dataSource_ == nullptr || !isValid(indexPath) || !dataSource_->tableViewCanEditRowAtIndexPath(*this, indexPath)) {
        return false;
    }
    return !delegate_ || delegate_->tableViewEditingStyleForRowAtIndexPath(*this, indexPath) == TableViewCell::EditingStyle::Delete;
}

// Runs the whole delete gesture and returns the confirmation button's title; the data source's
// commit does the actual deletion.
std::optional<std::string> TableView::deleteRowByUser(IndexPath indexPath) {
    if (!canDeleteRow(indexPath)) {
        return std::nullopt;
    }
    auto keep = weak_from_this().lock();
    std::string title = delegate_ ? delegate_->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, indexPath)
                                  : std::string{};
    // An empty title from the delegate, or having no delegate, falls back to SystemTexts::kDelete.
    if (title.empty()) {
        title = SystemTexts::kDelete;
    }
    // Outside edit mode the delete comes from a swipe, so only then are will-begin and did-end
    // editing sent around the commit.
    bool swiped = !editing_;
    if (swiped && delegate_) {
        delegate_->tableViewWillBeginEditingRowAtIndexPath(*this, indexPath);
    }
    if (TableViewCell* cell = cellForRowAtIndexPath(indexPath)) {
        cell->setShowingDeleteConfirmation(true);
    }
    dataSource_->tableViewCommitEditingStyle(*this, TableViewCell::EditingStyle::Delete, indexPath);
    // After the commit, the cell at indexPath need not be the one that showed the confirmation, so
    // every visible cell is cleared.
    for (auto& [visiblePath, cell] : visible_) {
        cell->setShowingDeleteConfirmation(false);
    }
    if (swiped && delegate_) {
        delegate_->tableViewDidEndEditingRowAtIndexPath(*this, indexPath);
    }
    return title;
}

// A valid row returns true even when there is no delegate to tell.
bool TableView::tapAccessoryButton(IndexPath indexPath) {
    if (!isValid(indexPath)) {
        return false;
    }
    if (delegate_) {
        delegate_->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, indexPath);
    }
    return true;
}

}  // namespace ui
