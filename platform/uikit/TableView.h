#pragma once

#include "IndexPath.h"
#include "ScrollView.h"
#include "TableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class TableViewDataSource;
class TableViewDelegate;

// A list of rows in sections (the phone's UITableView), plain or grouped. The data source and the
// delegate are not owned.
//
// Rows lie one under the other (table header view, then per section: header, rows, footer; then the
// table footer view). Only the rows that intersect the visible part (the bounds: content offset and
// height) have cells: cellForRowAtIndexPath() gives nothing for a row off screen. The visible range
// is therefore set by the frame and the content offset (setContentOffset, scrollToRowAtIndexPath).
// Cells that leave the screen, or whose rows are reloaded, go to a reuse queue by identifier.
//
// Row updates check their counts as the phone does: a deletion or insertion after which the data
// source's row count does not match throws std::logic_error ("invalid update").
class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    enum class SeparatorStyle { None, SingleLine, SingleLineEtched };
    static constexpr double kDefaultRowHeight = 44;

    TableView(Rect frame, Style style);
    ~TableView() override;
    std::string className() const override { return "TableView"; }

    Style style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle style) { separatorStyle_ = style; }
    const std::optional<Color>& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> color) { separatorColor_ = std::move(color); }
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets insets) { separatorInset_ = insets; }
    const ViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr view);
    const ViewPtr& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(ViewPtr view);
    const ViewPtr& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(ViewPtr view);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);

    // Data.
    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    void reloadSections(const std::set<int>& sections, RowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation);
    void deleteSections(const std::set<int>& sections, RowAnimation animation);
    void insertSections(const std::set<int>& sections, RowAnimation animation);
    // Updates between these two calls are applied together at the outer endUpdates().
    void beginUpdates();
    void endUpdates();

    int numberOfSections();
    int numberOfRowsInSection(int section);
    bool isValid(IndexPath indexPath);

    // Cells of the visible rows.
    TableViewCell* cellForRowAtIndexPath(IndexPath indexPath);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::vector<TableViewCell*> visibleCells();
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // Selection.
    std::optional<IndexPath> indexPathForSelectedRow() const;
    const std::set<IndexPath>& indexPathsForSelectedRows() const { return selected_; }
    void selectRowAtIndexPath(IndexPath indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);

    // Geometry (content coordinates).
    Rect rectForRowAtIndexPath(IndexPath indexPath);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    void scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated);
    // What a section shows above and below its rows.
    std::string headerTitleForSection(int section);
    std::string footerTitleForSection(int section);
    ViewPtr headerViewForSection(int section);
    ViewPtr footerViewForSection(int section);

    // A person's actions (the driver). selectRowByUser: tap on a row (asks will-select, deselects the
    // previous row, selects, tells did-select); false when the table takes no selection now or the
    // delegate refused. deleteRowByUser: swipe (or the editing control) and the delete confirmation;
    // gives the confirmation button's title, nothing when the row cannot be deleted.
    // tapAccessoryButton: the detail button of a row.
    bool selectRowByUser(IndexPath indexPath);
    std::optional<std::string> deleteRowByUser(IndexPath indexPath);
    // Whether the row can be deleted by a person: the data source lets it be edited and its editing
    // style is delete. In edit mode only such rows show the delete control.
    bool canDeleteRow(IndexPath indexPath);
    bool tapAccessoryButton(IndexPath indexPath);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    struct SectionGeometry {
        double headerY = 0;
        double headerHeight = 0;
        std::vector<double> rowY;
        std::vector<double> rowHeight;
        double footerY = 0;
        double footerHeight = 0;
        std::string headerTitle;
        std::string footerTitle;
        ViewPtr headerView;
        ViewPtr footerView;
    };
    struct PendingUpdate {
        std::set<IndexPath> deletedRows;
        std::set<IndexPath> insertedRows;
        std::set<int> deletedSections;
        std::set<int> insertedSections;
        std::set<IndexPath> reloadedRows;
        std::set<int> reloadedSections;
    };

    void ensureGeometry();
    void computeGeometry();
    void refreshVisibleCells();
    void ensureVisibleCells();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void placeHeadersAndFooters();
    void applyUpdate(const PendingUpdate& update);
    std::optional<IndexPath> mapThroughUpdate(const PendingUpdate& update, IndexPath old) const;
    double defaultHeaderHeight(const std::string& title, bool hasView) const;
    double defaultFooterHeight(const std::string& title, bool hasView) const;

    Style style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    ViewPtr backgroundView_;
    ViewPtr tableHeaderView_;
    ViewPtr tableFooterView_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelection_ = false;
    bool editing_ = false;

    bool geometryValid_ = false;
    bool cellsValid_ = false;
    bool updatingCells_ = false;
    Rect boundsOfCells_;
    std::vector<SectionGeometry> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::set<IndexPath> selected_;
    std::vector<ViewPtr> placedSupplementaryViews_;
    int updateDepth_ = 0;
    PendingUpdate pending_;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace ui
