#pragma once

#include "TableViewController.h"

#include <string>

// The More menu "更多": the roaming country list, feedback, the first-run guide, the splash-ad page,
// the about screen, the update check and help (the help row only while the review flag is 0), each
// opened on the menu's own navigation controller.
class SettingViewController : public ui::TableViewController {
public:
    static constexpr const char* kApplicationId = "ZENTRAVO.IOS";
    static constexpr const char* kHotspotNotLoggedOn =
        "您已进入Velantra覆盖区域，但还未连接登录到互联网，建议您先进行认证登录或者启动3G网络访问。";

    SettingViewController();
    std::string className() const override { return "SettingViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Posts "showrootnavbar" and pops the menu.
    void backAction();

private:
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void push(std::shared_ptr<ui::ViewController> screen);
    void openRoamingList();
    void openGuide();
    void openSplashAd();
    void checkUpdate();
};
