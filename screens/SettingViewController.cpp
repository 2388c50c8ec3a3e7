/*
 * Shows a grouped menu in two sections. The first section has one row, which opens the roaming
 * country list; rows in the second section map through MoreRow to their screens or actions. Every
 * screen opened here goes through push onto the current navigation controller, and push does
 * nothing when there is none. The second section has six rows when InstanceObject::flagInt() is 0
 * and five otherwise, which drops the last row, help. Going back posts "showrootnavbar" before
 * popping.
 */
#include "SettingViewController.h"

#include "BaseViewController.h"

#include "AboutViewController.h"
#include "AlertView.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "FeedbackViewController.h"
#include "HelpViewController.h"
#include "Image.h"
#include "InstanceObject.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "RoamingViewController.h"
#include "ScreenStyle.h"
#include "Updater.h"
#include "UserDefaults.h"
#include "UserGuideViewController.h"
#include "VelantraWifi.h"
#include "WelcomeViewController.h"

#include <array>

namespace {

constexpr int kRoamingSection = 0;
// This is the row order of the second section; kMoreRowTexts holds the texts in the same order, so
// the two must change together.
enum MoreRow { kFeedbackRow, kGuideRow, kSplashAdRow, kAboutRow, kUpdateRow, kHelpRow };
const std::array<const char*, 6> kMoreRowTexts = {"用户反馈", "引导页面", "开屏广告", "关于", "检查更新", "帮助"};

}  // namespace

SettingViewController::SettingViewController() : ui::TableViewController(ui::TableView::Style::Grouped) {
    setTitle("更多");
}

void SettingViewController::viewDidLoad() {
    ui::TableView& table = tableView();
    // Removing the background view lets the shared background colour show.
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(screen_style::background());

    // Back is a custom item that runs backAction, so the notification is posted before the pop.
    navigationItem().setLeftBarButtonItem(BaseViewController::backItem([this] { backAction(); }));
}

void SettingViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // The navigation bar is made visible on every appearance, animated along with the screen.
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void SettingViewController::backAction() {
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

int SettingViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

int SettingViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section == kRoamingSection) return 1;
    // With flagInt non-zero the sixth row, help, is left out; because texts are indexed by row,
    // only the last entry can be dropped this way.
    return InstanceObject::flagInt() == 0 ? 6 : 5;
}

double SettingViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return 50;
}

double SettingViewController::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return 10;
}

std::shared_ptr<ui::TableViewCell> SettingViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
    // Rows in section 1 index kMoreRowTexts, and its six entries cover either row count returned.
    cell->textLabel().setText(indexPath.section == kRoamingSection
                                  ? "国际漫游列表"
                                  : kMoreRowTexts.at(static_cast<std::size_t>(indexPath.row)));
    cell->textLabel().setFont(ui::Font::boldSystemFontOfSize(16));
    // A reused cell's accessory view is cleared so the disclosure indicator can show.
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void SettingViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == kRoamingSection) {
        openRoamingList();
        return;
    }
    // Cases follow MoreRow, and default catches kHelpRow.
    switch (indexPath.row) {
    case kFeedbackRow:
        push(std::make_shared<FeedbackViewController>());
        break;
    case kGuideRow:
        openGuide();
        break;
    case kSplashAdRow:
        openSplashAd();
        break;
    case kAboutRow:
        push(std::make_shared<AboutViewController>());
        break;
    case kUpdateRow:
        checkUpdate();
        break;
    default:
        push(std::make_shared<HelpViewController>());
        break;
    }
}

void SettingViewController::push(std::shared_ptr<ui::ViewController> screen) {
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}

void SettingViewController::openRoamingList() {
    push(std::make_shared<RoamingViewController>());
}

void SettingViewController::openGuide() {
    auto guide = std::make_shared<UserGuideViewController>();
    guide->setHidesBottomBarWhenPushed(true);
    push(std::move(guide));
}

void SettingViewController::openSplashAd() {
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    const auto image = defaults.dataForKey("welcomeAd");
    // Without stored image data there is nothing to show, so an alert appears instead of the page.
    if (!image) {
        std::make_shared<ui::AlertView>("提示", "当前没有广告图片", nullptr, "OK")->show();
        return;
    }
    auto page = std::make_shared<WelcomeViewController>();
    page->setHidesBottomBarWhenPushed(true);
    // The page also gets the stored link that goes with the ad.
    page->setWelcomeurl(defaults.stringForKey("welcomePageUrl"));
    // Data that make no picture still open the page, without an image.
    page->setImage(ui::Image::withData(ui::Image::Bytes(image->begin(), image->end())));
    push(std::move(page));
}

void SettingViewController::checkUpdate() {
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    // When a hotspot is joined but not logged on, the alert asks the user to log on first and no
    // update check starts.
    if (wifi.isApConnected() && !wifi.connected()) {
        std::make_shared<ui::AlertView>("提示", kHotspotNotLoggedOn, nullptr, "确定")->show();
        return;
    }
    // Otherwise the update check runs for kApplicationId.
    Updater::sharedManager().checkUpdate(kApplicationId, true);
}
