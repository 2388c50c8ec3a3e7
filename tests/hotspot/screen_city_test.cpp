/*
 * Tests the province picker as it is pushed onto a navigation stack: its rows come from
 * ProvinceMapper, the preselected province is marked, and a row choice reaches the delegate while
 * the picker is popped. The fixture is itself the picker's delegate and records each chosen sid in
 * `choices`. It also counts "showrootnavbar" notifications in `barShown`. openPicker builds the
 * stack and pushes the picker, and table(), rowOf() and cell() then read its rows.
 */
#include "screen_fixture.h"

#include "CityViewController.h"
#include "CityViewControllerDelegate.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NotificationCenter.h"
#include "ProvinceMapper.h"
#include "TableView.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace screen_test {
namespace {

class CityPickerTest : public ScreenTest, public CityViewControllerDelegate {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The observer is registered under `this`, so TearDown's removeObserver(this) finds it
        // again; the block captures `this` and must not outlive the fixture.
        fnd::NotificationCenter::defaultCenter().addObserver(this, "showrootnavbar", nullptr,
                                                             [this](const fnd::Notification&) { ++barShown; });
    }
    void TearDown() override {
        // The observer goes first, so nothing torn down after it can bump a counter on a fixture
        // that is being destroyed.
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        picker.reset();
        navigation.reset();
        ScreenTest::TearDown();
    }
    // Stores the picker's selected() at the moment it calls back, so a test sees the sid the
    // picker held when it told the delegate.
    void cityViewControllerDidSelecton(CityViewController& chosen) override { choices.push_back(chosen.selected()); }

    // Pushes the picker with `depth` screens below it, preselecting `selected`.
    void openPicker(int depth, const std::string& selected, bool withDelegate = true) {
        // The root counts as one of the `depth` screens. With depth 2, the stack is the root, one
        // pushed screen, then the picker. Popping the picker leaves a size of 2.
        navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        show(navigation);
        for (int i = 1; i < depth; ++i) navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
        picker = std::make_shared<CityViewController>();
        picker->setSelected(selected);
        if (withDelegate) picker->setSelectionDelegate(this);
        navigation->pushViewController(picker, false);
        settle();
    }
    // Assumes the table is the first subview of the picker's view.
    ui::TableView& table() { return *static_cast<ui::TableView*>(picker->view()->subviews().front().get()); }
    // Returns the sid's index in sidArray. A sid that is not there yields sids.size(), one past
    // the last row.
    static int rowOf(const std::string& sid) {
        const auto sids = ProvinceMapper::sharedManager().sidArray();
        return static_cast<int>(std::find(sids.begin(), sids.end(), sid) - sids.begin());
    }
    ui::TableViewCell* cell(int row) {
        // The row is scrolled to the middle before its cell is read, so rows beyond the first
        // screenful can be checked too.
        table().scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableView::ScrollPosition::Middle, false);
        return table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }

    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<CityViewController> picker;
    std::vector<std::string> choices;
    int barShown = 0;
};

TEST_F(CityPickerTest, ListsEveryProvinceAndMarksTheSelectedOne) {
    openPicker(1, "sh");
    EXPECT_EQ(picker->title(), "开户地选择");
    const auto names = ProvinceMapper::sharedManager().provinces();
    ASSERT_EQ(table().numberOfRowsInSection(0), static_cast<int>(names.size()));
    EXPECT_EQ(cell(rowOf("sh"))->textLabel().text(), names.at("sh"));
    EXPECT_EQ(cell(rowOf("sh"))->accessoryType(), ui::TableViewCell::AccessoryType::Checkmark);
    // The highlight colour of the selected row; the unselected "bj" row below stays white.
    EXPECT_EQ(cell(rowOf("sh"))->backgroundColor(), (ui::Color{1.0, 1.0, 0.7, 1.0, {}}));
    EXPECT_EQ(cell(rowOf("bj"))->accessoryType(), ui::TableViewCell::AccessoryType::None);
    EXPECT_EQ(cell(rowOf("bj"))->backgroundColor(), ui::Color::whiteColor());
}

TEST_F(CityPickerTest, AnUnknownSelectionMarksNoRow) {
    // "xx" is not in the sid list, so no row may carry a checkmark.
    openPicker(1, "xx");
    for (int row = 0; row < table().numberOfRowsInSection(0); ++row)
        EXPECT_EQ(cell(row)->accessoryType(), ui::TableViewCell::AccessoryType::None) << row;
}

// `depth` is the number of screens below the picker; `barShown` is the expected count of
// "showrootnavbar" notifications.
struct Opening {
    int depth;
    int barShown;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const Opening& c, std::ostream* os) { *os << "depth " << c.depth << ", bar shown " << c.barShown; }

class CityPickerDepthTest : public CityPickerTest, public ::testing::WithParamInterface<Opening> {};

TEST_P(CityPickerDepthTest, AChoicePopsThePickerAndTellsTheDelegate) {
    openPicker(GetParam().depth, "bj");
    driver.selectRow(rowOf("zj"));
    // The stack shrinks back to `depth` only if the picker itself was popped.
    EXPECT_EQ(navigation->viewControllers().size(), static_cast<std::size_t>(GetParam().depth));
    EXPECT_EQ(choices, std::vector<std::string>{"zj"});
    EXPECT_EQ(barShown, GetParam().barShown);
}

TEST_P(CityPickerDepthTest, TheBackButtonPopsThePickerWithoutAChoice) {
    openPicker(GetParam().depth, "bj");
    driver.goBack();
    EXPECT_EQ(navigation->viewControllers().size(), static_cast<std::size_t>(GetParam().depth));
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(barShown, GetParam().barShown);
}

// From a tab's root screen (two screens on the stack) the root bar comes back; from deeper, not.
INSTANTIATE_TEST_SUITE_P(Stacks, CityPickerDepthTest, ::testing::Values(Opening{1, 1}, Opening{2, 0}));

// Under an opaque bar (the account editor's) the picker's view is fitted below the bar: the list
// follows, and its last province scrolls into sight.
TEST_F(CityPickerTest, TheLastProvinceScrollsIntoSightBelowAnOpaqueBar) {
    navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    // The bar must be made opaque before the stack is shown, which is why openPicker is not used
    // here.
    navigation->navigationBar().setTranslucent(false);
    show(navigation);
    picker = std::make_shared<CityViewController>();
    navigation->pushViewController(picker, false);
    settle();
    const auto sids = ProvinceMapper::sharedManager().sidArray();
    const int last = table().numberOfRowsInSection(0) - 1;
    // The expected line of the driver's screen dump is "<index>) <name>" for the last row.
    const std::string row = std::to_string(last) + ") " +
                            ProvinceMapper::sharedManager().provinces().at(sids.at(static_cast<std::size_t>(last)));
    driver.scroll(10);
    EXPECT_NE(driver.screen().find(row), std::string::npos) << driver.screen();
}

TEST_F(CityPickerTest, WithoutADelegateTheChoiceIsDropped) {
    openPicker(1, "bj", false);
    // Holds the picker alive after it is popped, so its selected() can still be read.
    const auto keep = picker;
    driver.selectRow(rowOf("zj"));
    EXPECT_EQ(keep->selected(), "bj");
    // Root plus picker made 2 screens; 1 left means the picker pops even though no delegate hears
    // the choice.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace screen_test
