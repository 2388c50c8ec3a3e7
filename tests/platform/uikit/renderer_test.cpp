#include "ui_test_support.h"

#include "AlertView.h"
#include "Button.h"
#include "CheckBoxView.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TabBarController.h"
#include "TableViewController.h"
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

TEST_F(RendererTest, WithoutAKeyWindowSaysSo) {
    window->setHidden(true);
    Application::sharedApplication().setKeyWindow(nullptr);
    EXPECT_EQ(TextRenderer::renderKeyWindow(), "(no key window)\n");
}

}  // namespace
}  // namespace ui::testing
