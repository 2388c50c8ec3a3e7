#include "ui_test_support.h"

#include "Button.h"
#include "DriverError.h"
#include "Label.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"

#include <gmock/gmock.h>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

// A plain list of numbered rows that counts the cells it is asked for.
class Numbers : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Numbers(int count) {
        for (int i = 0; i < count; ++i) {
            rows.push_back("行" + std::to_string(i));
        }
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, IndexPath indexPath) override {
        ++asked;
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (cell) {
            ++reused;
        } else {
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        }
        cell->textLabel().setText(rows[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, IndexPath indexPath) override {
        if (indexPath.row == 1) {
            return std::nullopt;  // row 1 cannot be chosen
        }
        return indexPath;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath indexPath) override { selected.push_back(indexPath.row); }
    void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath indexPath) override {
        selected.push_back(-indexPath.row - 100);
    }

    std::vector<std::string> rows;
    std::vector<int> selected;
    int asked = 0;
    int reused = 0;
};

class TableViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto root = std::make_shared<ViewController>();
        show(root);
        table = std::make_shared<TableView>(Rect{0, 0, 320, 440}, TableView::Style::Plain);
        table->setDataSource(&data);
        table->setDelegate(&data);
        root->view()->addSubview(table);
        table->reloadData();
        driver.settle();
    }
    std::vector<int> visibleRows() {
        std::vector<int> rows;
        for (const IndexPath& p : table->indexPathsForVisibleRows()) {
            rows.push_back(p.row);
        }
        return rows;
    }
    Numbers data{100};
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, OnlyRowsInTheVisibleRangeHaveCells) {
    EXPECT_EQ(visibleRows().size(), 10u);  // 440 / 44
    EXPECT_EQ(visibleRows().front(), 0);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 9}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 10}), nullptr);
    EXPECT_EQ(table->contentSize().height, 4400);

    table->setContentOffset({0, 44 * 50 + 22});
    EXPECT_THAT(visibleRows(), ElementsAre(50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 55})->textLabel().text(), "行55");
    // The cells that left the screen were handed out again.
    EXPECT_GE(data.reused, 10);

    table->scrollToRowAtIndexPath({0, 99}, TableView::ScrollPosition::Bottom, false);
    EXPECT_EQ(visibleRows().back(), 99);
    EXPECT_EQ(table->contentOffset().y, 4400 - 440);
}

TEST_F(TableViewTest, ReloadingARowAsksForItsCellAgainAndOnlyForIt) {
    int before = data.asked;
    data.rows[3] = "改了";
    table->reloadRowsAtIndexPaths({{0, 3}}, TableView::RowAnimation::None);
    EXPECT_EQ(data.asked, before + 1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->textLabel().text(), "改了");
}

TEST_F(TableViewTest, BatchedInsertionsAndDeletionsMoveTheRowsBetween) {
    table->beginUpdates();
    data.rows.erase(data.rows.begin() + 1);
    data.rows.insert(data.rows.begin() + 4, "新行");
    table->deleteRowsAtIndexPaths({{0, 1}}, TableView::RowAnimation::Fade);
    table->insertRowsAtIndexPaths({{0, 4}}, TableView::RowAnimation::Fade);
    table->endUpdates();
    std::vector<std::string> shown;
    for (TableViewCell* cell : table->visibleCells()) {
        shown.push_back(cell->textLabel().text());
    }
    EXPECT_THAT(std::vector<std::string>(shown.begin(), shown.begin() + 6),
                ElementsAre("行0", "行2", "行3", "行4", "新行", "行5"));
}

TEST_F(TableViewTest, AnUpdateThatDoesNotMatchTheDataIsRefused) {
    data.rows.erase(data.rows.begin());
    EXPECT_THROW(table->insertRowsAtIndexPaths({{0, 0}}, TableView::RowAnimation::None), std::logic_error);
}

TEST_F(TableViewTest, SelectionAsksTheDelegateAndKeepsOneRow) {
    driver.selectRow(2);
    driver.selectRow(1);  // refused by will-select
    driver.selectRow(3);
    EXPECT_THAT(data.selected, ElementsAre(2, -102, 3));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    // A row off the screen is scrolled to first.
    driver.selectRow(70);
    EXPECT_NE(table->cellForRowAtIndexPath({0, 70}), nullptr);
    EXPECT_THROW(driver.selectRow(100), DriverError);
    EXPECT_THROW(driver.selectRow(0, 1), DriverError);
}

TEST_F(TableViewTest, CellsKeepTheirContentInAnInnerViewFromSystemVersionSeven) {
    auto button = std::make_shared<Button>(Rect{200, 5, 60, 30});
    auto modern = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "");
    modern->addSubview(button);
    EXPECT_EQ(button->superview()->superview(), modern.get());
    EXPECT_EQ(modern->contentView().superview()->superview(), modern.get());

    Device::currentDevice().setSystemVersion("6.1");
    auto older = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "");
    older->addSubview(button);
    EXPECT_EQ(button->superview(), older.get());
}

TEST_F(TableViewTest, HeightsComeFromTheDelegateUnlessItLeavesThemToTheTable) {
    struct Tall : Numbers {
        Tall() : Numbers(3) {}
        double tableViewHeightForRowAtIndexPath(TableView&, IndexPath indexPath) override {
            return indexPath.row == 1 ? 75 : kAutomaticDimension;
        }
    } tall;
    table->setDataSource(&tall);
    table->setDelegate(&tall);
    table->setRowHeight(50);
    table->reloadData();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), (Rect{0, 50, 320, 75}));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), (Rect{0, 125, 320, 50}));
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

}  // namespace
}  // namespace ui::testing
