#include "ui_test_support.h"

#include "Button.h"
#include "DriverError.h"
#include "Label.h"
#include "NavigationController.h"
#include "RefreshHeaderView.h"
#include "ScrollView.h"
#include "ScrollViewDelegate.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"

#include <gmock/gmock.h>

#include <limits>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

class Pages : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin"); }
    void scrollViewDidScroll(ScrollView& view) override { offsets.push_back(view.contentOffset().x); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        events.push_back(decelerate ? "end decelerating" : "end");
    }
    void scrollViewDidEndDecelerating(ScrollView& view) override {
        events.push_back("rest " + std::to_string(static_cast<int>(view.contentOffset().x)));
    }
    std::vector<std::string> events;
    std::vector<double> offsets;
};

class ScrollTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        show(root);
        pager = std::make_shared<ScrollView>(Rect{0, 100, 320, 100});
        pager->setPagingEnabled(true);
        pager->setContentSize({960, 100});
        pager->setDelegate(&pages);
        root->view()->addSubview(pager);
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<ScrollView> pager;
    Pages pages;
};

TEST_F(ScrollTest, ASwipeTurnsOnePageAndComesToRestOnIt) {
    driver.scroll(1);
    EXPECT_EQ(pager->contentOffset().x, 320);
    EXPECT_THAT(pages.events, ElementsAre("begin", "end decelerating", "rest 320"));
    // The finger passed the middle of the page before the content settled on it.
    EXPECT_GT(pages.offsets.size(), 2u);
    EXPECT_GT(pages.offsets[pages.offsets.size() - 2], 160);

    driver.scroll(5);
    EXPECT_EQ(pager->contentOffset().x, 640);
    driver.scroll(-2);
    EXPECT_EQ(pager->contentOffset().x, 0);
}

// Counts the swipes a scroll view takes.
class Swipes : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { ++count; }
    int count = 0;
};

struct ScrollEnd {
    const char* name;
    bool paging;       // the fixture's three pages side by side, else a list of 1000 points in 300
    double start;      // the offset scrolled from, across or down
    long pages;        // the scroll
    double end;        // the offset the scroll ends at
    int swipes;        // the swipes it takes: those that reach the end, and one that moves nothing
};

void PrintTo(const ScrollEnd& c, std::ostream* os) { *os << c.name; }

class ScrollEndTest : public ScrollTest, public ::testing::WithParamInterface<ScrollEnd> {};

// A scroll of more pages than the content holds, however many, stops where the content ends.
TEST_P(ScrollEndTest, AScrollStopsWhereTheContentEnds) {
    const ScrollEnd& c = GetParam();
    Swipes swipes;
    std::shared_ptr<ScrollView> view = pager;
    if (!c.paging) {
        pager->setHidden(true);
        view = std::make_shared<ScrollView>(Rect{0, 200, 320, 300});
        view->setContentSize({320, 1000});
        root->view()->addSubview(view);
    }
    view->setContentOffset(c.paging ? Point{c.start, 0} : Point{0, c.start});
    view->setDelegate(&swipes);
    driver.scroll(c.pages);
    EXPECT_EQ(c.paging ? view->contentOffset().x : view->contentOffset().y, c.end);
    EXPECT_EQ(swipes.count, c.swipes);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolls, ScrollEndTest,
    ::testing::Values(ScrollEnd{"PagesOnAsFarAsTheyGo", true, 0, std::numeric_limits<long>::max(), 640, 3},
                      ScrollEnd{"PagesBackAsFarAsTheyGo", true, 640, std::numeric_limits<long>::min(), 0, 3},
                      ScrollEnd{"AListDownToItsEnd", false, 0, 1000, 700, 4},
                      ScrollEnd{"AListUpToItsTop", false, 700, -1000, 0, 4}),
    [](const ::testing::TestParamInfo<ScrollEnd>& info) { return std::string(info.param.name); });

// Counts the swipes a scroll view takes on a label beside it: the screen changes with every swipe.
class SwipeCounter : public ScrollViewDelegate {
public:
    explicit SwipeCounter(Label& label) : label_(label) {}
    void scrollViewWillBeginDragging(ScrollView&) override {
        ++count;
        label_.setText("第" + std::to_string(count) + "次");
    }
    int count = 0;

private:
    Label& label_;
};

class CountedScrollEndTest : public ScrollTest, public ::testing::WithParamInterface<ScrollEnd> {};

// A scroll stops where the content ends though the screen changes with every swipe: a swipe that
// leaves the offset at the end it goes to, and the content as large, reached nothing more.
TEST_P(CountedScrollEndTest, AScrollStopsWhereTheContentEndsThoughEverySwipeChangesTheScreen) {
    const ScrollEnd& c = GetParam();
    std::shared_ptr<ScrollView> view = pager;
    if (!c.paging) {
        pager->setHidden(true);
        view = std::make_shared<ScrollView>(Rect{0, 200, 320, 300});
        view->setContentSize({320, 1000});
        root->view()->addSubview(view);
    }
    auto label = std::make_shared<Label>(Rect{10, 10, 100, 20});
    root->view()->addSubview(label);
    SwipeCounter swipes(*label);
    view->setContentOffset(c.paging ? Point{c.start, 0} : Point{0, c.start});
    view->setDelegate(&swipes);
    driver.scroll(c.pages);
    EXPECT_EQ(c.paging ? view->contentOffset().x : view->contentOffset().y, c.end);
    EXPECT_EQ(swipes.count, c.swipes);
    view->setDelegate(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolls, CountedScrollEndTest,
    ::testing::Values(ScrollEnd{"PagesOnAsFarAsTheyGo", true, 0, 1000, 640, 3},
                      ScrollEnd{"PagesOnFromTheLast", true, 640, 1000, 640, 1},
                      ScrollEnd{"PagesBackFromTheFirst", true, 0, -1000, 0, 1},
                      ScrollEnd{"AListDownToItsEnd", false, 0, 1000, 700, 4},
                      ScrollEnd{"AListDownFromItsEnd", false, 700, 1000, 700, 1},
                      ScrollEnd{"AListUpFromItsTop", false, 0, -1000, 0, 1}),
    [](const ::testing::TestParamInfo<ScrollEnd>& info) { return std::string(info.param.name); });

// Pages that go round, as a carousel's do: three slots side by side, the middle one in sight; a
// swipe to either side turns the page and brings the slots back round the middle one.
class Carousel : public ScrollViewDelegate {
public:
    static constexpr double kWidth = 320;
    Carousel(ScrollView& view, int pages) : view_(view), pages_(pages) {
        view.setPagingEnabled(true);
        view.setContentSize({3 * kWidth, view.bounds().height()});
        for (int slot = 0; slot < 3; ++slot) {
            labels_.push_back(std::make_shared<Label>(Rect{slot * kWidth + 10, 10, 100, 20}));
            view.addSubview(labels_.back());
        }
        view.setDelegate(this);
        turn(0);
    }
    ~Carousel() override { view_.setDelegate(nullptr); }
    void scrollViewWillBeginDragging(ScrollView&) override { ++swipes; }
    void scrollViewDidEndDecelerating(ScrollView& view) override {
        turn(view.contentOffset().x >= 2 * kWidth ? 1 : view.contentOffset().x <= 0 ? -1 : 0);
    }
    int page = 0;
    int swipes = 0;

private:
    void turn(int by) {
        page = (page + by + pages_) % pages_;
        for (int slot = 0; slot < 3; ++slot) {
            labels_[static_cast<std::size_t>(slot)]->setText("第" + std::to_string((page + slot - 1 + pages_) % pages_) + "页");
        }
        view_.setContentOffset({kWidth, 0});
    }
    ScrollView& view_;
    int pages_;
    std::vector<std::shared_ptr<Label>> labels_;
};

// Pages that go round never end: a scroll ends on the page all its swipes would reach, after the
// swipes that bring it round once to a page it showed before and at most another round.
TEST_F(ScrollTest, PagesThatGoRoundEndWhereAllTheSwipesWouldEnd) {
    pager->setHidden(true);
    auto strip = std::make_shared<ScrollView>(Rect{0, 100, 320, 100});
    root->view()->addSubview(strip);
    Carousel carousel(*strip, 5);
    driver.scroll(1003);
    EXPECT_EQ(carousel.page, 3);
    EXPECT_TRUE(driver.exists("第3页"));
    EXPECT_LE(carousel.swipes, 10);
    carousel.swipes = 0;
    driver.scroll(-1004);
    EXPECT_EQ(carousel.page, 4);
    EXPECT_LE(carousel.swipes, 10);
}

// A carousel that shows beside it, for its first swipes, how many of them it still asks for: the
// screen goes round only once they are done.
class HintingCarousel : public Carousel {
public:
    static constexpr int kAsked = 7;
    HintingCarousel(ScrollView& view, int pages, Label& hint) : Carousel(view, pages), hint_(hint) { show(); }
    void scrollViewDidEndDecelerating(ScrollView& view) override {
        Carousel::scrollViewDidEndDecelerating(view);
        show();
    }

private:
    void show() { hint_.setText(swipes < kAsked ? "再滑" + std::to_string(kAsked - swipes) + "次" : "滑好了"); }
    Label& hint_;
};

struct RoundScroll {
    const char* name;
    long pages;
};

void PrintTo(const RoundScroll& c, std::ostream* os) { *os << c.name; }

class RoundScrollTest : public ScrollTest, public ::testing::WithParamInterface<RoundScroll> {};

// Pages that go round only after some swipes end, however many pages are scrolled, where all the
// swipes would end; a scroll of more swipes than a few rounds takes only a few.
TEST_P(RoundScrollTest, PagesThatGoRoundAfterSomeSwipesEndWhereAllTheSwipesWouldEnd) {
    const long pages = GetParam().pages;
    constexpr int kPages = 5;
    pager->setHidden(true);
    auto strip = std::make_shared<ScrollView>(Rect{0, 100, 320, 100});
    root->view()->addSubview(strip);
    auto hint = std::make_shared<Label>(Rect{10, 220, 200, 20});
    root->view()->addSubview(hint);
    HintingCarousel carousel(*strip, kPages, *hint);
    driver.scroll(pages);
    const unsigned long swipes = pages < 0 ? 0UL - static_cast<unsigned long>(pages) : static_cast<unsigned long>(pages);
    const int turned = static_cast<int>(swipes % kPages);
    EXPECT_EQ(carousel.page, pages < 0 ? (kPages - turned) % kPages : turned);
    EXPECT_LE(carousel.swipes, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolls, RoundScrollTest,
    ::testing::Values(RoundScroll{"None", 0}, RoundScroll{"One", 1}, RoundScroll{"WhileItAsks", 6},
                      RoundScroll{"AsManyAsItAsks", 7}, RoundScroll{"OneMore", 8}, RoundScroll{"ARoundMore", 12},
                      RoundScroll{"ARoundAndOneMore", 13}, RoundScroll{"Many", 1003},
                      RoundScroll{"AsManyAsThereAre", std::numeric_limits<long>::max()}, RoundScroll{"OneBack", -1},
                      RoundScroll{"SomeBack", -8}, RoundScroll{"ManyBack", -1004},
                      RoundScroll{"AsManyBackAsThereAre", std::numeric_limits<long>::min()}),
    [](const ::testing::TestParamInfo<RoundScroll>& info) { return std::string(info.param.name); });

// A list that loads more each time a swipe ends, for ever.
class EndlessList : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { ++swipes; }
    void scrollViewDidEndDragging(ScrollView& view, bool) override {
        view.setContentSize({320, view.contentSize().height + 300});
    }
    int swipes = 0;
};

// Content that never ends is scrolled until the driver's stop holds, asked before each swipe after
// the first.
TEST_F(ScrollTest, ScrollingStopsAtTheDriversStop) {
    pager->setHidden(true);
    auto list = std::make_shared<ScrollView>(Rect{0, 200, 320, 300});
    list->setContentSize({320, 1000});
    root->view()->addSubview(list);
    EndlessList endless;
    list->setDelegate(&endless);
    int asked = 0;
    driver.stopWhen([&asked] { return ++asked == 3; });
    driver.scroll(1000);
    EXPECT_EQ(endless.swipes, 3);
    EXPECT_EQ(asked, 3);
    list->setDelegate(nullptr);
}

// A list that leaves the screen once a swipe ends on it (its screen closes, say).
class LeavingList : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView&) override { ++swipes; }
    void scrollViewDidEndDragging(ScrollView& view, bool) override { view.removeFromSuperview(); }
    int swipes = 0;
};

// A scroll ends at the swipe that took its view off the window: the view a person swiped is gone.
TEST_F(ScrollTest, ScrollingStopsWhenASwipeTakesTheViewOffTheWindow) {
    pager->setHidden(true);
    auto list = std::make_shared<ScrollView>(Rect{0, 200, 320, 300});
    list->setContentSize({320, 1000});
    root->view()->addSubview(list);
    LeavingList leaving;
    list->setDelegate(&leaving);
    driver.scroll(5);
    EXPECT_EQ(leaving.swipes, 1);
    EXPECT_EQ(list->window(), nullptr);
    list->setDelegate(nullptr);
}

TEST_F(ScrollTest, NothingScrollsWhenScrollingIsOff) {
    pager->setScrollEnabled(false);
    EXPECT_THROW(driver.scroll(1), DriverError);
}

TEST_F(ScrollTest, PullingTheHeaderDownPastItsHeightRefreshesUntilToldToStop) {
    auto list = std::make_shared<ScrollView>(Rect{0, 200, 320, 300});
    list->setContentSize({320, 300});
    root->view()->addSubview(list);
    int refreshes = 0;
    auto header = RefreshHeaderView::addToScrollView(*list, [&] { ++refreshes; });
    EXPECT_EQ(header->statusText(), "下拉可以刷新");

    driver.pullToRefresh();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(list->contentOffset().y, -RefreshHeaderView::kHeight);
    EXPECT_THAT(driver.screen(), ::testing::HasSubstr("((正在帮你刷新中...))"));

    header->endRefreshing();
    EXPECT_EQ(list->contentInset().top, 0);
    EXPECT_EQ(list->contentOffset().y, 0);
    EXPECT_EQ(header->statusText(), "下拉可以刷新");
    EXPECT_THAT(driver.screen(), ::testing::Not(::testing::HasSubstr("刷新")));
}

// A list under a translucent bar whose refresh starts as it loads, before its navigation controller
// lays it out, as the personal centre's does: a first line at its top and a last at its end, far
// below the screen.
class RefreshingList : public ViewController {
public:
    RefreshingList() { setTitle("列表"); }
    void loadView() override {
        list = std::make_shared<ScrollView>(Screen::mainScreen().bounds());
        list->setContentSize({320, 1000});
        auto first = std::make_shared<Label>(Rect{10, 0, 300, 40});
        first->setText("第一行");
        list->addSubview(first);
        auto last = std::make_shared<Label>(Rect{10, 960, 300, 40});
        last->setText("最后一行");
        list->addSubview(last);
        setView(list);
    }
    void viewDidLoad() override {
        header = RefreshHeaderView::addToScrollView(*list, [] {});
        header->beginRefreshing();
    }
    std::shared_ptr<ScrollView> list;
    std::shared_ptr<RefreshHeaderView> header;
};

// The bar's share of the insets and the refreshing header's add up: the header shows below the bar
// while it refreshes, and once done the list rests right below the bar, with the idle header out of
// sight above it.
TEST_F(UiTest, ARefreshBegunAsAListLoadsShowsBelowTheBarAndEndsWithTheListRestingThere) {
    auto screen = std::make_shared<RefreshingList>();
    show(std::make_shared<NavigationController>(screen));
    EXPECT_EQ(driver.screen(), "=== 列表 ===\n((正在帮你刷新中...))\n第一行\n(more below)\n");

    screen->header->endRefreshing();
    EXPECT_EQ(screen->list->contentInset().top, 64);
    EXPECT_EQ(screen->list->contentOffset().y, -64);
    EXPECT_EQ(driver.screen(), "=== 列表 ===\n第一行\n(more below)\n");

    driver.pullToRefresh();
    EXPECT_EQ(driver.screen(), "=== 列表 ===\n((正在帮你刷新中...))\n第一行\n(more below)\n");
}

TEST_F(ScrollTest, ContentOutsideTheScrollViewIsNotOnScreen) {
    auto first = std::make_shared<Label>(Rect{10, 10, 100, 20});
    first->setText("第一页");
    auto third = std::make_shared<Label>(Rect{650, 10, 100, 20});
    third->setText("第三页");
    pager->addSubview(first);
    pager->addSubview(third);
    EXPECT_TRUE(driver.exists("第一页"));
    EXPECT_FALSE(driver.exists("第三页"));
    driver.scroll(2);
    EXPECT_FALSE(driver.exists("第一页"));
    EXPECT_TRUE(driver.exists("第三页"));
}

// One page of a paged strip of lists, as a tab strip over its pages lays them out: a table with a
// pull-to-refresh header and a button identified "more" that every page repeats. Each names itself
// in what it records.
class ListPage : public TableViewDataSource, public TableViewDelegate {
public:
    ListPage(std::string name, Rect frame, ScrollView& pager, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log), table(std::make_shared<TableView>(frame, TableView::Style::Plain)) {
        table->setDataSource(this);
        table->setDelegate(this);
        RefreshHeaderView::addToScrollView(*table, [this] { log_.push_back(name_ + " refreshed"); });
        pager.addSubview(table);
        auto more = std::make_shared<Button>(Rect{frame.x() + 10, 250, 100, 30});
        more->setTitle("更多", ControlState::Normal);
        more->setAccessibilityIdentifier("more");
        more->addTarget(ControlEvent::TouchUpInside, [this](Control&) { log_.push_back(name_ + " more"); });
        pager.addSubview(more);
    }
    ~ListPage() override {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        cell->textLabel().setText(name_ + " " + std::to_string(indexPath.row));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath indexPath) override {
        log_.push_back(name_ + " row " + std::to_string(indexPath.row));
    }

    std::string name_;
    std::vector<std::string>& log_;
    std::shared_ptr<TableView> table;
};

TEST_F(ScrollTest, RowsPullsAndRepeatedIdentifiersActOnThePageInSightNotOnOneAtTheScreensEdge) {
    // The strip is a little narrower than the screen, so the next page starts inside the screen's
    // width, where only the strip's clipping hides it.
    auto strip = std::make_shared<ScrollView>(Rect{3, 210, 314, 300});
    strip->setPagingEnabled(true);
    strip->setContentSize({628, 300});
    root->view()->addSubview(strip);
    pager->setHidden(true);
    std::vector<std::string> log;
    ListPage apps("应用", {0, 0, 314, 240}, *strip, log);
    ListPage movies("视讯", {314, 0, 314, 240}, *strip, log);
    driver.settle();

    driver.selectRow(0);
    driver.pullToRefresh();
    driver.tap("#more");
    EXPECT_THAT(log, ElementsAre("应用 row 0", "应用 refreshed", "应用 more"));
    log.clear();
    driver.scroll(1);
    driver.selectRow(1);
    driver.pullToRefresh();
    driver.tap("#more");
    EXPECT_THAT(log, ElementsAre("视讯 row 1", "视讯 refreshed", "视讯 more"));
}

}  // namespace
}  // namespace ui::testing
