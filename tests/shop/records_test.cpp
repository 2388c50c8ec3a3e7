/*
 * Tests the purchase records and points history screens by driving them against fake service
 * handlers and reading their tables as text. The helpers rowsOf and headerText turn a table into
 * the strings a person sees. Each fixture's handler is built on ownService in its constructor, so
 * it answers every request made after that. open then sets the screen's phone or user id, pushes
 * it, and waits until loading ends before any assertion. Both screens page in twenties and end the
 * list with a row saying either that more can be loaded or that none is left.
 */
#include "ShopTest.h"

#include "BuyDetailViewController.h"
#include "CreditDetailViewController.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "Label.h"
#include "LogFile.h"
#include "NetFailedView.h"
#include "TableViewDataSource.h"

#include "DealInfoHandler.h"
#include "PointsDetailHandler.h"

namespace shop_test {
namespace {

// What a person reads in a table: each row's text, its detail and its accessory label.
struct Row {
    std::string text;
    std::string detail;
    // Stays empty when the cell's accessory view is not a Label.
    std::string accessory;
};

// Reads only section 0, building each cell through the data source, so rows off screen are read
// too. A cell with no detail label gives an empty detail rather than failing.
std::vector<Row> rowsOf(ui::TableView& table) {
    std::vector<Row> rows;
    const int count = table.numberOfRowsInSection(0);
    for (int i = 0; i < count; ++i) {
        const auto cell = table.dataSource()->tableViewCellForRowAtIndexPath(table, {0, i});
        Row row{cell->textLabel().text(), cell->detailTextLabel() ? cell->detailTextLabel()->text() : "", ""};
        if (const auto* label = dynamic_cast<const ui::Label*>(cell->accessoryView().get())) row.accessory = label->text();
        rows.push_back(row);
    }
    return rows;
}

// Only the header's first subview is read. A missing header, a header with no subviews, or a first
// subview that is not a Label all give an empty string.
std::string headerText(ui::TableView& table) {
    if (!table.tableHeaderView() || table.tableHeaderView()->subviews().empty()) return {};
    const auto* label = dynamic_cast<const ui::Label*>(table.tableHeaderView()->subviews().front().get());
    return label ? label->text() : std::string();
}

// Purchase records.

class PurchaseRecordsTest : public ShopTest {
protected:
    PurchaseRecordsTest() : deals(ownService) {}

    // The phone defaults to kMobile. Passing nullopt opens the screen with no phone.
    void open(std::optional<std::string> phone = std::string(kMobile)) {
        screen = std::make_shared<BuyDetailViewController>();
        screen->setUserPhone(std::move(phone));
        push(screen);
        // The loading image stops animating once the request has ended, whether it succeeded or
        // failed. Only after that are the rows and the failure view final.
        ASSERT_TRUE(spinUntil([&] { return !screen->imageView()->isAnimating(); }));
        settle();
    }
    // Deal i costs 10+i and falls on day 1+i%28, so the day stays valid. For example, i=44 gives
    // 54 on day 17. The last field 1 renders as 购买成功, as the first test shows.
    static std::vector<lab::DealInfoHandler::Deal> manyDeals(int count) {
        std::vector<lab::DealInfoHandler::Deal> list;
        for (int i = 0; i < count; ++i) list.push_back({10 + i, "2023-11-" + std::to_string(1 + i % 28), 1});
        return list;
    }
    ui::TableView& table() { return screen->tableView(); }
    void tapMoreAndWait(int expectedRows) {
        // The last row is the "more" row, so tapping it loads the next page.
        driver.selectRow(table().numberOfRowsInSection(0) - 1);
        ASSERT_TRUE(spinUntil([&] { return table().numberOfRowsInSection(0) == expectedRows; }));
    }

    lab::DealInfoHandler deals;
    std::shared_ptr<BuyDetailViewController> screen;
};

TEST_F(PurchaseRecordsTest, ShowsEachPurchaseWithItsOutcomeUnderThePhonesHeader) {
    // Both failed deals are identical, and the test checks that the duplicate still gets its own
    // row.
    deals.setDeals({{10, "2023-11-01 09:30:00", 1}, {5, "2023-10-12 18:02:11", 0}, {5, "2023-10-12 18:02:11", 0}});
    open();
    EXPECT_EQ(lastParameters("deal.info"),
              fnd::Value::dictionary({{"userId", *IdentifierAddition::uniqueDeviceIdentifier()}, {"userPhone", kMobile}}));
    EXPECT_EQ(screen->title(), "用户购买记录");
    EXPECT_EQ(headerText(table()), "13301234567手机用户购买记录");
    const auto rows = rowsOf(table());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "10元时长卡");
    EXPECT_EQ(rows[0].detail, "2023-11-01 09:30:00");
    EXPECT_EQ(rows[0].accessory, "购买成功");
    EXPECT_EQ(rows[1].accessory, "购买失败");
    EXPECT_EQ(rows[2].text, rows[1].text);
}

// 45 records give 20 rows plus "more" (21), then 40 plus "more" (41), then all 45 plus the end row
// (46). rows[44] costs 10+44, so the screen keeps the order it was given.
TEST_F(PurchaseRecordsTest, FortyFiveRecordsComeInPagesOfTwenty) {
    deals.setDeals(manyDeals(45));
    open();
    ASSERT_EQ(table().numberOfRowsInSection(0), 21);
    EXPECT_EQ(rowsOf(table()).back().text, "更多");
    tapMoreAndWait(41);
    EXPECT_EQ(rowsOf(table()).back().text, "更多");
    tapMoreAndWait(46);
    const auto rows = rowsOf(table());
    EXPECT_EQ(rows[44].text, "54元时长卡");
    EXPECT_EQ(rows.back().text, "没有多余的记录了");
}

// A full first page with nothing after it still gets a trailing row, but that row is the end row,
// not "more".
TEST_F(PurchaseRecordsTest, ExactlyTwentyRecordsEndWithTheNoMoreRow) {
    deals.setDeals(manyDeals(20));
    open();
    ASSERT_EQ(table().numberOfRowsInSection(0), 21);
    EXPECT_EQ(rowsOf(table()).back().text, "没有多余的记录了");
}

TEST_F(PurchaseRecordsTest, NoRecordsLeaveOnlyTheHeader) {
    open();
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    EXPECT_EQ(headerText(table()), "13301234567手机用户购买记录");
    EXPECT_FALSE(NetFailedView::isShown(*screen->view()));
}

TEST_F(PurchaseRecordsTest, TheBalanceGoesToTheBoundPhonesOrTheDevicesKey) {
    deals.setSumpoints(77);
    open();
    EXPECT_EQ(defaultsValue("cuidpoints"), fnd::Value(77));
    bindPhone(kMobile);
    deals.setSumpoints(78);
    open();
    EXPECT_EQ(defaultsValue("lastPoints"), fnd::Value(78));
}

TEST_F(PurchaseRecordsTest, AFailedRequestShowsTheFailureViewAndRetryAsksAgain) {
    ownService.failNext("deal.info", lab::OwnServiceFake::Failure::Undecryptable);
    deals.setDeals(manyDeals(2));
    open();
    ASSERT_TRUE(NetFailedView::isShown(*screen->view()));
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    driver.tapView(*screen->view()->viewWithTag(NetFailedView::kRetryTag));
    ASSERT_TRUE(spinUntil([&] { return table().numberOfRowsInSection(0) == 2; }));
    EXPECT_FALSE(NetFailedView::isShown(*screen->view()));
}

TEST_F(PurchaseRecordsTest, ATransportFailureShowsTheFailureView) {
    ownService.http().enqueue("POST", "/wlanapi/eservice", lab::Answer::reset());
    open();
    EXPECT_TRUE(NetFailedView::isShown(*screen->view()));
}

// Unlike an empty list, an empty reply leaves the header unset and shows no failure view.
TEST_F(PurchaseRecordsTest, AnEmptyReplyShowsNothing) {
    ownService.failNext("deal.info", lab::OwnServiceFake::Failure::Empty);
    open();
    EXPECT_FALSE(NetFailedView::isShown(*screen->view()));
    EXPECT_EQ(table().tableHeaderView(), nullptr);
}

// Points history.

class PointsHistoryTest : public ShopTest {
protected:
    PointsHistoryTest() : history(ownService) {}

    // The phone goes in as the user id. credits is the balance the header shows when the reply
    // carries none. The wait ends once the header has text or the failure view appears.
    void open(std::optional<std::string> phone, int credits = 40) {
        screen = std::make_shared<CreditDetailViewController>();
        screen->setUserId(std::move(phone));
        screen->setNumberOfCredits(credits);
        push(screen);
        ASSERT_TRUE(spinUntil([&] { return screen->headerText() != "" || NetFailedView::isShown(*screen->view()); }));
        settle();
    }
    static std::vector<lab::PointsDetailHandler::Entry> entries(int count) {
        std::vector<lab::PointsDetailHandler::Entry> list;
        // Entry i has order key i and amount i. The fourth field 1 marks a gain, shown with "+",
        // while 2 marks a spend, shown with "-".
        for (int i = 1; i <= count; ++i) list.push_back({i, "签到" + std::to_string(i), "2023-11-14", 1, i});
        return list;
    }
    ui::TableView& table() { return screen->tableView(); }

    lab::PointsDetailHandler history;
    std::shared_ptr<CreditDetailViewController> screen;
};

TEST_F(PointsHistoryTest, EntriesShowNewestFirstWithTheirSign) {
    // Rows sort by the first field, highest first. The two entries keyed 5 keep their given order,
    // as rows 1 and 2 check.
    history.setEntries({{3, "每日签到", "2023-11-12", 1, 10},
                        {9, "兑换时长卡", "2023-11-14", 2, 100},
                        {5, "分享", "2023-11-13", 1, 5},
                        {5, "分享第二次", "2023-11-13", 1, 5}});
    open(std::nullopt);
    EXPECT_EQ(lastParameters("point.detail"),
              fnd::Value::dictionary({{"cuid", *IdentifierAddition::uniqueDeviceIdentifier()}}));
    const auto rows = rowsOf(table());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, "兑换时长卡");
    EXPECT_EQ(rows[0].accessory, "-100");
    EXPECT_EQ(rows[1].text, "分享");
    EXPECT_EQ(rows[2].text, "分享第二次");
    EXPECT_EQ(rows[3].accessory, "+10");
    EXPECT_EQ(rows[3].detail, "2023-11-12");
    // Without "points" the header keeps the opener's balance.
    EXPECT_EQ(screen->headerText(), "时长豆: 40");
}

struct PageCase {
    const char* name;
    int entries;
    int rows;
    const char* lastRow;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PointsHistoryPagesTest : public PointsHistoryTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PointsHistoryPagesTest, ShowsTwentyEntriesAndAMoreRowOnceAPageIsFull) {
    history.setEntries(entries(GetParam().entries));
    open(std::string(kMobile));
    ASSERT_EQ(table().numberOfRowsInSection(0), GetParam().rows);
    EXPECT_EQ(rowsOf(table()).back().text, GetParam().lastRow);
}

// Nineteen entries fill less than a page, so no trailing row is added. Sorting highest first puts
// 签到1 last.
INSTANTIATE_TEST_SUITE_P(Counts, PointsHistoryPagesTest,
                         ::testing::Values(PageCase{"Nineteen", 19, 19, "签到1"},
                                           PageCase{"Twenty", 20, 21, "没有更多内容了"},
                                           PageCase{"FortyFive", 45, 21, "更多"}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST_F(PointsHistoryTest, TheMoreRowAddsTwentyThenTheRest) {
    history.setEntries(entries(45));
    open(std::string(kMobile));
    // Index 20 is the "more" row after the first page.
    driver.selectRow(20);
    ASSERT_TRUE(spinUntil([&] { return table().numberOfRowsInSection(0) == 41; }));
    EXPECT_EQ(rowsOf(table()).back().text, "更多");
    driver.selectRow(40);
    ASSERT_TRUE(spinUntil([&] { return table().numberOfRowsInSection(0) == 46; }));
    const auto rows = rowsOf(table());
    // With 45 entries shown highest first, the 45th row is entry 1.
    EXPECT_EQ(rows[44].text, "签到1");
    EXPECT_EQ(rows.back().text, "没有更多内容了");
}

// When the service names a phone, the screen binds it. The balance then goes to lastPoints,
// cuidpoints stays unset, and one refreashPoints post goes out.
TEST_F(PointsHistoryTest, APhoneTheServiceNamesBindsAndTakesTheBalance) {
    const int* refreshes = countPosts("refreashPoints");
    history.setPhone(kMobile);
    history.setPoints(260);
    open(std::nullopt);
    EXPECT_EQ(InstanceObject::bindPhoneString(), kMobile);
    EXPECT_EQ(defaultsValue("lastPoints"), fnd::Value(260));
    EXPECT_TRUE(defaultsValue("cuidpoints").isNull());
    EXPECT_EQ(screen->headerText(), "时长豆: 260");
    EXPECT_EQ(*refreshes, 1);
}

// The request carries the bound phone as "p". A reply without a phone stores its balance under the
// device's key and leaves the binding as it was.
TEST_F(PointsHistoryTest, ABalanceWithoutPhoneIsTheDevicesAndTheBoundPhoneStays) {
    bindPhone("13311112222");
    history.setPoints(15);
    open(std::string("13311112222"));
    EXPECT_EQ((lastParameters("point.detail")["p"]), fnd::Value("13311112222"));
    EXPECT_EQ(defaultsValue("cuidpoints"), fnd::Value(15));
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13311112222");
}

// The service sends the whole history in one reply: a long one still shows, newest first.
TEST_F(PointsHistoryTest, AHundredThousandEntriesShow) {
    history.setEntries(entries(100'000));
    history.setPoints(500'000);
    open(std::string(kMobile));
    ASSERT_FALSE(NetFailedView::isShown(*screen->view()));
    ASSERT_EQ(table().numberOfRowsInSection(0), 21);
    const auto rows = rowsOf(table());
    EXPECT_EQ(rows.front().text, "签到100000");
    // The first page runs from 100000 down to 100000-19 = 99981.
    EXPECT_EQ(rows[19].text, "签到99981");
    EXPECT_EQ(rows.back().text, "更多");
    EXPECT_EQ(screen->headerText(), "时长豆: 500000");
}

// A reply past the history's cap is refused: the log says why, the person is told, and the
// failure view offers another try.
TEST_F(PointsHistoryTest, AReplyRefusedForItsSizeIsReportedInTheLogAndOnTheScreen) {
    // The log file must be writable before the test can check for the refusal line below.
    const test_support::LogFile logFile(home.path("log.txt"));
    ASSERT_TRUE(logFile.writes());
    ownService.http().enqueue("POST", "/wlanapi/eservice",
                              lab::Answer::make(200, std::string(CreditDetailViewController::kMaximumReplyLength + 1, 'x')));
    open(std::string(kMobile));
    EXPECT_TRUE(NetFailedView::isShown(*screen->view()));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), CreditDetailViewController::kTooLongText);
    const std::string logged = logFile.text();
    EXPECT_NE(logged.find("points history: the request failed: the reply is longer than " +
                          std::to_string(CreditDetailViewController::kMaximumReplyLength) + " bytes"),
              std::string::npos)
        << logged;
    // The refused reply adds no rows.
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
}

TEST_F(PointsHistoryTest, AServerErrorShowsTheFailureView) {
    ownService.failNext("point.detail", lab::OwnServiceFake::Failure::ServerError);
    // The screen is pushed without open, so it has no user id and no opening balance. After the
    // retry its header therefore reads 0.
    screen = std::make_shared<CreditDetailViewController>();
    push(screen);
    ASSERT_TRUE(spinUntil([&] { return NetFailedView::isShown(*screen->view()); }));
    EXPECT_TRUE(defaultsValue("cuidpoints").isNull());
    driver.tapView(*screen->view()->viewWithTag(NetFailedView::kRetryTag));
    ASSERT_TRUE(spinUntil([&] { return screen->headerText() == "时长豆: 0"; }));
}

}  // namespace
}  // namespace shop_test
