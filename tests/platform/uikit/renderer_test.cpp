#include "ui_test_support.h"

#include "AlertView.h"
#include "Button.h"
#include "CheckBoxView.h"
#include "DriverError.h"
#include "GestureRecognizer.h"
#include "ImageView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "ScrollView.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TabBarController.h"
#include "TableViewController.h"
#include "TableViewDataSource.h"
#include "TapGestureRecognizer.h"
#include "TextField.h"
#include "TextRenderer.h"

namespace ui::testing {
namespace {

// A settings screen with one of everything the renderer writes.
class SettingsScreen : public ViewController {
public:
    SettingsScreen() {
        setTitle("设置");
        setEdgesForExtendedLayout(RectEdge::None);
        navigationItem().setRightBarButtonItem(editButtonItem());
    }
    void loadView() override {
        auto root = std::make_shared<View>(Screen::mainScreen().applicationFrame());
        auto label = std::make_shared<Label>(Rect{10, 10, 60, 30});
        label->setText("帐号:");
        root->addSubview(label);
        auto account = std::make_shared<TextField>(Rect{80, 12, 200, 28});
        account->setPlaceholder("您的SkarventWiFi帐号");
        root->addSubview(account);
        auto password = std::make_shared<TextField>(Rect{80, 50, 200, 28});
        password->setSecureTextEntry(true);
        password->setText("secret");
        root->addSubview(password);
        auto toggle = std::make_shared<Switch>(Rect{10, 90, 0, 0});
        toggle->setOn(true);
        root->addSubview(toggle);
        auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"地图", "卫星", "混合"});
        segments->setFrame({80, 90, 192, 30});
        segments->setSelectedSegmentIndex(0);
        root->addSubview(segments);
        auto box = std::make_shared<CheckBoxView>(Rect{10, 130, 120, 30});
        box->setText("支付宝");
        box->setChecked(true);
        root->addSubview(box);
        auto login = std::make_shared<Button>(Rect{150, 130, 100, 30});
        login->setTitle("登录", ControlState::Normal);
        login->setEnabled(false);
        root->addSubview(login);
        auto hidden = std::make_shared<Label>(Rect{10, 170, 100, 20});
        hidden->setText("看不见");
        hidden->setHidden(true);
        root->addSubview(hidden);
        auto notes = std::make_shared<Label>(Rect{10, 200, 300, 40});
        notes->setNumberOfLines(0);
        notes->setText("第一行\n第二行");
        root->addSubview(notes);
        auto clipped = std::make_shared<View>(Rect{0, 250, 320, 30});
        clipped->setClipsToBounds(true);
        auto outside = std::make_shared<Label>(Rect{0, 40, 100, 20});
        outside->setText("被裁掉");
        clipped->addSubview(outside);
        root->addSubview(clipped);
        setView(root);
    }
};

class ListScreen : public TableViewController {
public:
    ListScreen() : TableViewController(TableView::Style::Grouped) { setTitle("列表"); }
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView&, int section) override { return section == 0 ? 2 : 1; }
    std::string tableViewTitleForHeaderInSection(TableView&, int section) override {
        return section == 0 ? "通过邮件" : "分享";
    }
    std::string tableViewTitleForFooterInSection(TableView&, int section) override {
        return section == 1 ? "注：分享送时长豆" : "";
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Value1, "Cell");
        static const char* names[2][2] = {{"邮件", "短信"}, {"微博", ""}};
        cell->textLabel().setText(names[indexPath.section][indexPath.row]);
        if (indexPath.section == 0 && indexPath.row == 0) {
            cell->detailTextLabel()->setText("未设置");
            cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        }
        if (indexPath.section == 1) {
            cell->setAccessoryType(TableViewCell::AccessoryType::Checkmark);
        }
        return cell;
    }
};

class RendererTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        tabs = std::make_shared<TabBarController>();
        auto settings = std::make_shared<NavigationController>(std::make_shared<SettingsScreen>());
        settings->tabBarItem().setTitle("设置");
        auto list = std::make_shared<NavigationController>(std::make_shared<ListScreen>());
        list->tabBarItem().setTitle("列表");
        list->tabBarItem().setBadgeValue("2");
        tabs->setViewControllers({settings, list});
        show(tabs);
    }
    std::shared_ptr<TabBarController> tabs;
};

TEST_F(RendererTest, DrawsTheKeyWindowTopToBottom) {
    EXPECT_EQ(driver.screen(),
              "=== 设置 [编辑] ===\n"
              "帐号:  {(您的SkarventWiFi帐号)}\n"
              "{••••••}\n"
              "<ON>  <[地图]|卫星|混合>\n"
              "[x] 支付宝  [-登录-]\n"
              "第一行\n"
              "第二行\n"
              "--- [设置] | 列表(2) ---\n");
}

TEST_F(RendererTest, DrawsTablesWithSectionsRowsAndAccessories) {
    driver.switchTab("列表");
    driver.selectRow(0, 1);
    EXPECT_EQ(driver.screen(),
              "=== 列表 ===\n"
              "-- §0 通过邮件 --\n"
              "  0) 邮件  未设置 >\n"
              "  1) 短信\n"
              "-- §1 分享 --\n"
              "> 0) 微博 ✓\n"
              "   注：分享送时长豆\n"
              "--- 设置 | [列表(2)] ---\n");
}

TEST_F(RendererTest, DrawsTheFocusTheKeyboardAnOverlayAndTheAlertOnTop) {
    driver.typeInto("您的SkarventWiFi帐号", "ab");
    auto hud = ProgressHUD::showHUDAddedTo(*tabs->view(), false);
    hud->setLabelText("正在连接...");
    auto alert = std::make_shared<AlertView>("提示", "帐号登录失败\n请重试", nullptr, "确定");
    alert->show();
    std::string screen = driver.screen();
    EXPECT_NE(screen.find("帐号:  {ab|}\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("((正在连接...))\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("--- [设置] | 列表(2) ---\n(keyboard)\n+-- 提示 --\n| 帐号登录失败\n| 请重试\n| [确定]\n+----\n"),
              std::string::npos)
        << screen;
}

// Pictures are drawn by size only; these are plain ones of a given name and size.
std::shared_ptr<ImageView> picture(const std::string& name, Rect frame) {
    auto view = std::make_shared<ImageView>(frame);
    view->setImage(std::make_shared<Image>(name, frame.size, 1, Image::Bytes{}));
    return view;
}

class PictureTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        show(root);
    }
    void add(const ViewPtr& view) { root->view()->addSubview(view); }
    std::shared_ptr<ViewController> root;
};

TEST_F(PictureTest, PicturesShowAsTokensInTheirPlaceAndDecorationStaysOut) {
    add(picture("banner.png", {3, 2, 314, 100}));
    add(picture("sep_line_01.png", {0, 110, 320, 1}));  // a line
    auto failed = picture("shibai.png", {8, 130, 20, 20});
    add(failed);
    auto status = std::make_shared<Label>(Rect{35, 130, 200, 20});
    status->setText("请连接热点");
    add(status);
    auto unread = picture("noticeimage_02.png", {8, 160, 20, 20});
    unread->setAccessibilityLabel("未读");  // the role the screen gave a name that says nothing
    add(unread);
    auto downloaded = std::make_shared<ImageView>(Rect{0, 200, 320, 120});
    downloaded->setImage(std::make_shared<Image>("", Size{320, 120}, 1, Image::Bytes{}));
    downloaded->setAccessibilityIdentifier("splashAd");
    add(downloaded);
    add(std::make_shared<ImageView>(Rect{0, 330, 50, 50}));  // no picture in it
    auto tappable = picture("map.png", {0, 400, 100, 40});
    tappable->setUserInteractionEnabled(true);
    tappable->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {}));
    add(tappable);
    auto hidden = picture("hidden.png", {200, 400, 40, 40});
    hidden->setHidden(true);
    add(hidden);

    EXPECT_EQ(driver.screen(),
              "(img banner.png)\n"
              "(img shibai.png)  请连接热点\n"
              "(img 未读)\n"
              "(img splashAd)\n"
              "[img map.png]\n");
    EXPECT_EQ(driver.find("未读"), unread.get());
    EXPECT_EQ(driver.find("noticeimage_02.png"), unread.get());
    EXPECT_THROW(driver.tap("未读"), DriverError);  // a picture only to look at takes no taps
}

TEST_F(PictureTest, APictureWhollyCoveredByALaterOneIsNotSeenNorATabBarWithoutTabs) {
    // The splash over the tabs before they have any.
    auto tabs = std::make_shared<TabBarController>();
    show(tabs);
    root = tabs;
    auto launch = picture("Default-568h.png", {0, 0, 320, 568});
    add(launch);
    EXPECT_EQ(driver.screen(), "(img Default-568h.png)\n");
    auto ad = std::make_shared<ImageView>(launch->frame());
    ad->setImage(std::make_shared<Image>("", Size{320, 568}, 1, Image::Bytes{}));
    ad->setAccessibilityIdentifier("splashAd");
    add(ad);
    EXPECT_EQ(driver.screen(), "(img splashAd)\n");
    ad->setFrame({0, 0, 320, 400});  // the launch image shows below a smaller one
    EXPECT_EQ(driver.screen(), "(img Default-568h.png)\n(img splashAd)\n");
}

TEST_F(PictureTest, FullScreenPagesSayWhichShowsAndHowToTurn) {
    auto guide = std::make_shared<ScrollView>(Screen::mainScreen().bounds());
    guide->setPagingEnabled(true);
    guide->setContentSize({960, 568});
    auto background = picture("start_guide_bg.png", {0, 0, 960, 568});
    guide->addSubview(background);  // behind the pages, covered by whichever shows
    for (int page = 1; page <= 3; ++page) {
        guide->addSubview(picture("start_guide_" + std::to_string(page) + ".png", {320.0 * (page - 1), 0, 320, 568}));
    }
    add(guide);
    EXPECT_EQ(driver.screen(), "(img start_guide_1.png)\n(page 1/3: scroll 1 for the next)\n");
    driver.scroll(2);
    EXPECT_EQ(driver.screen(), "(img start_guide_3.png)\n(page 3/3: the last)\n");

    guide->setFrame({0, 100, 320, 200});  // pages inside a screen are counted by what is around them
    guide->setContentSize({960, 200});
    EXPECT_EQ(driver.screen().find("(page"), std::string::npos) << driver.screen();
}

// Accounts with the current one marked, on cells with a picture as their background.
class MarkedList : public TableViewController {
public:
    MarkedList() : TableViewController(TableView::Style::Plain) { setTitle("帐号"); }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        bool current = indexPath.row == 0;
        cell->textLabel().setText(current ? "13301234567" : "13800000000");
        cell->imageView().setImage(
            std::make_shared<Image>(current ? "select_shezhi.png" : "unselect_shezhi.png", Size{20, 20}, 1, Image::Bytes{}));
        cell->setBackgroundView(picture("cell_bg.png", {0, 0, 320, 44}));
        return cell;
    }
    int rows = 2;
};

TEST_F(PictureTest, ARowShowsItsMarkButNotItsBackground) {
    show(std::make_shared<NavigationController>(std::make_shared<MarkedList>()));
    EXPECT_EQ(driver.screen(),
              "=== 帐号 ===\n"
              "  0) (img select_shezhi.png)  13301234567\n"
              "  1) (img unselect_shezhi.png)  13800000000\n");
    driver.tap("unselect_shezhi.png");  // a mark in a row taps the row
}

TEST_F(PictureTest, APictureAScreenPutsOnItsTableShows) {
    auto list = std::make_shared<MarkedList>();
    list->rows = 0;
    show(std::make_shared<NavigationController>(list));
    list->tableView().setBackgroundView(picture("list_bg.png", {0, 0, 320, 504}));
    list->tableView().addSubview(picture("wlan_empty.png", {31, 90, 258, 219}));  // the empty list's picture
    EXPECT_EQ(driver.screen(), "=== 帐号 ===\n(img wlan_empty.png)\n");
}

// A text as tall as several lines of the texts beside it (a pop-up's message beside the three lines
// of its last day) stands on a line of its own, after them when it lies right of them, before them
// when left; texts side by side still share their line.
TEST_F(PictureTest, ATextBesideSeveralLinesStandsOnALineOfItsOwn) {
    const auto label = [&](const std::string& text, Rect frame) {
        auto made = std::make_shared<Label>(frame);
        made->setText(text);
        add(made);
    };
    label("超过6天", {10, 208, 90, 28});
    label("10个豆", {10, 236, 90, 18});
    label("未签到", {10, 256, 90, 18});
    label("恭喜您，签到第1天，您获得了5时长豆", {105, 200, 170, 80});
    label("第5天", {10, 120, 90, 28});
    label("第6天", {100, 120, 90, 28});
    label("提示", {10, 300, 40, 80});
    label("网络较差", {60, 310, 100, 20});
    label("请重新连接", {60, 340, 100, 20});
    EXPECT_EQ(driver.screen(),
              "第5天  第6天\n"
              "超过6天\n"
              "10个豆\n"
              "未签到\n"
              "恭喜您，签到第1天，您获得了5时长豆\n"
              "提示\n"
              "网络较差\n"
              "请重新连接\n");
}

// Rows of 44 points, the second one empty.
class ProvinceRows : public TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 20; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "Cell");
        if (indexPath.row != 1) {
            cell->textLabel().setText("省" + std::to_string(indexPath.row));
        }
        return cell;
    }
};

// A row at the table's edge shows when a part of what it holds is in sight, and is left out when
// only its empty margin is (rather than printing its number without its text); a row without
// anything in it shows as a row.
TEST_F(PictureTest, ARowWhoseTextIsOutOfSightIsLeftOut) {
    ProvinceRows rows;
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 96}, TableView::Style::Plain);
    table->setDataSource(&rows);
    add(table);
    // Rows 0 and 1 whole, the top 8 points of row 2.
    EXPECT_EQ(driver.screen(), "  0) 省0\n  1) \n(more below)\n");
    table->setFrame({0, 0, 320, 120});  // row 2's text half in sight
    EXPECT_EQ(driver.screen(), "  0) 省0\n  1) \n  2) 省2\n(more below)\n");
    table->setContentOffset({0, 40});  // the bottom 4 points of row 0, the top 28 of row 3
    EXPECT_EQ(driver.screen(), "  1) \n  2) 省2\n  3) 省3\n(more above and below)\n");
    table->setDataSource(nullptr);
}

// A list of the province rows laid out under a translucent navigation bar, as screens are from
// system version 7: the table reaches up behind the bar and its rows start below it.
class ListUnderBar : public ViewController {
public:
    ListUnderBar() { setTitle("开户地选择"); }
    void loadView() override {
        auto root = std::make_shared<View>(Screen::mainScreen().bounds());
        table = std::make_shared<TableView>(Rect{0, 0, 320, 240}, TableView::Style::Plain);
        table->setDataSource(&rows);
        root->addSubview(table);
        setView(root);
    }
    ProvinceRows rows;
    std::shared_ptr<TableView> table;
};

class OverTheListTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        list = std::make_shared<ListUnderBar>();
        navigation = std::make_shared<NavigationController>(list);
        show(navigation);
    }
    // A toast over whatever screen shows: a see-through pane over the window that lets the touches
    // through, with a line of text halfway down the list.
    void showToast(const std::string& text) {
        auto pane = std::make_shared<View>(Screen::mainScreen().bounds());
        pane->setUserInteractionEnabled(false);
        auto label = std::make_shared<Label>(Rect{30, 130, 260, 20});
        label->setText(text);
        pane->addSubview(label);
        navigation->view()->addSubview(pane);
    }
    std::shared_ptr<ListUnderBar> list;
    std::shared_ptr<NavigationController> navigation;
};

TEST_F(OverTheListTest, AToastPrintsOnALineOfItsOwnAfterTheScreenItStandsOver) {
    showToast("请核对您的手机号");
    EXPECT_EQ(driver.screen(),
              "=== 开户地选择 ===\n"
              "  0) 省0\n"
              "  1) \n"
              "  2) 省2\n"
              "  3) 省3\n"
              "(more below)\n"
              "请核对您的手机号\n");
    // The rows under it are still tapped.
    driver.tap("省2");
    EXPECT_EQ(list->table->indexPathsForSelectedRows().count({0, 2}), 1u);
}

// A row whose middle has gone up behind the bar is hidden by it; one whose lower half shows below
// the bar is read, after the bar.
TEST_F(OverTheListTest, RowsScrolledUpBehindTheBarAreLeftOut) {
    const double top = -list->table->contentInset().top;
    list->table->setContentOffset({0, top + 44 + 30});  // row 1's middle 8 points above the bar's edge
    EXPECT_EQ(driver.screen(),
              "=== 开户地选择 ===\n"
              "  2) 省2\n"
              "  3) 省3\n"
              "  4) 省4\n"
              "  5) 省5\n"
              "(more above and below)\n");
    list->table->setContentOffset({0, top + 44 + 14});  // row 1's middle 8 points below it
    EXPECT_EQ(driver.screen().rfind("=== 开户地选择 ===\n  1) \n  2) 省2\n", 0), 0u) << driver.screen();
}

struct ListPosition {
    const char* name;
    double contentHeight;  // of ten lines 40 points apart in a list 200 high
    double offset;
    const char* shown;
};

void PrintTo(const ListPosition& c, std::ostream* os) { *os << c.name; }

class ListPositionTest : public PictureTest, public ::testing::WithParamInterface<ListPosition> {};

// A list that goes on beyond what shows of it says so below what shows, before what lies below it;
// less than a point beyond is nothing a person would see.
TEST_P(ListPositionTest, AListSaysWhereItGoesOnBeyondWhatShows) {
    auto list = std::make_shared<ScrollView>(Rect{0, 100, 320, 200});
    list->setContentSize({320, GetParam().contentHeight});
    for (int line = 0; line < 10; ++line) {
        auto label = std::make_shared<Label>(Rect{10, 40.0 * line, 200, 20});
        label->setText("第" + std::to_string(line) + "行");
        list->addSubview(label);
    }
    list->setContentOffset({0, GetParam().offset});
    add(list);
    auto below = std::make_shared<Label>(Rect{10, 320, 200, 20});
    below->setText("页脚");
    add(below);
    EXPECT_EQ(driver.screen(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ListPositionTest,
    ::testing::Values(ListPosition{"AtTheTop", 400, 0, "第0行\n第1行\n第2行\n第3行\n第4行\n(more below)\n页脚\n"},
                      ListPosition{"InTheMiddle", 400, 100, "第3行\n第4行\n第5行\n第6行\n第7行\n(more above and below)\n页脚\n"},
                      ListPosition{"AtTheEnd", 400, 200, "第5行\n第6行\n第7行\n第8行\n第9行\n(more above)\n页脚\n"},
                      ListPosition{"AllInSight", 200, 0, "第0行\n第1行\n第2行\n第3行\n第4行\n页脚\n"},
                      ListPosition{"LessThanAPointBeyondSight", 200.8, 0, "第0行\n第1行\n第2行\n第3行\n第4行\n页脚\n"},
                      ListPosition{"APointBeyondSight", 201, 0, "第0行\n第1行\n第2行\n第3行\n第4行\n(more below)\n页脚\n"},
                      ListPosition{"LessThanAPointDown", 400, 0.8,
                                   "第0行\n第1行\n第2行\n第3行\n第4行\n第5行\n(more below)\n页脚\n"},
                      ListPosition{"LessThanAPointFromTheEnd", 400, 199.2, "第5行\n第6行\n第7行\n第8行\n第9行\n(more above)\n页脚\n"}),
    [](const ::testing::TestParamInfo<ListPosition>& info) { return std::string(info.param.name); });

// A list that reaches down behind the tabs says that it goes on above them: what a person reads
// as its end.
TEST_F(UiTest, AListBehindTheTabsSaysItGoesOnAboveThem) {
    auto list = std::make_shared<ListUnderBar>();
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<NavigationController>(list)});
    show(tabs);
    list->table->setFrame(Screen::mainScreen().bounds());
    driver.settle();
    const std::string screen = driver.screen();
    EXPECT_NE(screen.find("(more below)\n--- [开户地选择] ---\n"), std::string::npos) << screen;
}

// The list under a line of text above it: not the first view of its screen.
class ListUnderAHeading : public ListUnderBar {
public:
    void loadView() override {
        ListUnderBar::loadView();
        auto heading = std::make_shared<Label>(Rect{10, 70, 300, 20});
        heading->setText("热门城市");
        view()->insertSubview(heading, 0);
    }
};

// Wherever the list stands among its screen's views, it says that it goes on above the tabs laid
// over its lower edge.
TEST_F(UiTest, AListBehindTheTabsSaysItGoesOnAboveThemWhereverItStandsOnItsScreen) {
    auto list = std::make_shared<ListUnderAHeading>();
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({std::make_shared<NavigationController>(list)});
    show(tabs);
    list->table->setFrame({0, 100, 320, Screen::mainScreen().bounds().height() - 100});
    driver.settle();
    const std::string screen = driver.screen();
    EXPECT_NE(screen.find("(more below)\n--- [开户地选择] ---\n"), std::string::npos) << screen;
}

TEST_F(RendererTest, WithoutAKeyWindowSaysSo) {
    window->setHidden(true);
    Application::sharedApplication().setKeyWindow(nullptr);
    EXPECT_EQ(TextRenderer::renderKeyWindow(), "(no key window)\n");
}

}  // namespace
}  // namespace ui::testing
