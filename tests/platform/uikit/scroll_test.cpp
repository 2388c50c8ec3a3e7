#include "ui_test_support.h"

#include "DriverError.h"
#include "Label.h"
#include "RefreshHeaderView.h"
#include "ScrollView.h"
#include "ScrollViewDelegate.h"

#include <gmock/gmock.h>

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

}  // namespace
}  // namespace ui::testing
