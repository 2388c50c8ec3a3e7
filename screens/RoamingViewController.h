#pragma once

#include "BaseViewController.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ImageView;
class ScrollView;
class Switch;
}  // namespace ui

// The roaming country list "WiFi国际漫游国家列表": two pages in a paging scroll view, the countries
// where partner hotspots can be used and, for a chosen country, the SSIDs to look for; two tabs
// above them and the switch that turns international roaming on or off for the whole application
// (the user default "roamingDisable" and InstanceObject's RoamingDisableInt).
//
// The countries come from the bundle's "roaming.plist": each key is a whole number, "." and the
// country name shown, each value the array of that country's SSIDs. Keys are listed by their number;
// keys that do not start with a number and "." come after the numbered ones, in text order, and
// show their whole text.
class RoamingViewController : public BaseViewController,
                              private ui::TableViewDataSource,
                              private ui::TableViewDelegate {
public:
    static constexpr double kPageWidth = 320;

    RoamingViewController();
    ~RoamingViewController() override;
    std::string className() const override { return "RoamingViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    // Pops the screen, animated.
    void backAction() override;

    // The country keys in the order shown.
    const std::vector<std::string>& array() const { return array_; }
    // The SSIDs of the chosen country; nothing while none is chosen.
    const std::optional<std::vector<std::string>>& ssidArray() const { return ssidArray_; }
    bool isLeftTabOn() const { return isLeftTabOn_; }

    ui::Button* tabLeft() const { return tabLeft_.get(); }
    ui::Button* tabRight() const { return tabRight_.get(); }
    ui::ScrollView* scrollView() const { return scrollView_.get(); }
    ui::Switch* roamingSwitch() const { return switch_.get(); }
    ui::TableView* leftTableView() const { return leftTableView_.get(); }
    ui::TableView* rightTableView() const { return rightTableView_.get(); }
    ui::ImageView* line() const { return line_.get(); }
    ui::ImageView* hotname() const { return hotname_.get(); }

    // The order of the country keys: by the number before the first ".", keys without one last.
    static std::vector<std::string> sortedKeys(const fnd::Value& plist);

private:
    void buildCountryPage();
    void buildSSIDPage();
    void leftTabBtn();
    // The SSID tab: forgets the chosen country, then shows the SSID page.
    void rightTabBtn();
    void showSSIDPage();
    void forgetCountry();
    void setTabImages(bool countryPage);
    // Stores the switch's choice and lets it take effect at once: turning roaming on sets the
    // roaming manager up when it is not yet, turning it off logs a roaming login off; either way
    // the connection screen's Wi-Fi state is read again.
    void switchChanged();

    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    // The paging scroll view's (the tables scroll too, and are ignored).
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    bool isLeftTabOn_ = true;
    fnd::Value plistDic_;
    std::vector<std::string> array_;
    std::optional<std::vector<std::string>> ssidArray_;
    std::shared_ptr<ui::TableView> leftTableView_;
    std::shared_ptr<ui::TableView> rightTableView_;
    std::shared_ptr<ui::Button> tabLeft_;
    std::shared_ptr<ui::Button> tabRight_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::Switch> switch_;
    std::shared_ptr<ui::ImageView> line_;
    std::shared_ptr<ui::ImageView> hotname_;
};
