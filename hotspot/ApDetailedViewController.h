#pragma once

#include "BaseViewController.h"
#include "HttpUtilDelegate.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class HttpUtil;

// What the operator's hotspot database knows of one hotspot: name, kind, province, city, district,
// address, landmark, coverage and the opening hours of each weekday, today's row tinted. Once the
// details arrived, "导航" hands the position to the system maps application for driving directions.
class ApDetailedViewController : public BaseViewController,
                                 private ui::TableViewDataSource,
                                 private ui::TableViewDelegate,
                                 private HttpUtilDelegate {
public:
    static constexpr const char* kDetailPath = "/QueryWiFiHotDetail.ashx";
    static constexpr int kTableTag = 1;
    enum LoadStatus : std::uint8_t { Loading = 0, Loaded = 1, Failed = 2 };

    explicit ApDetailedViewController(std::string sid);
    ~ApDetailedViewController() override;
    std::string className() const override { return "ApDetailedViewController"; }

    const std::string& sid() const { return sid_; }
    LoadStatus loadStatus() const { return loadStatus_; }
    const std::optional<fnd::Value>& dict() const { return dict_; }

    // "HH:MM - HH:MM" of packed opening hours; nothing for a value that is not a number.
    static std::optional<std::string> toTimeString(const fnd::Value& packed);
    // The text shown for a value: the value itself, else the loading state's text.
    std::string getDispData(const std::optional<std::string>& value) const;
    // The row of section 2 that stands for today (Monday 0 … Sunday 6), in local time.
    static int todayRow();

    void loadView() override;
    void backAction() override;
    void navigationtoPlace();

private:
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void httputilDidFinishLoading(HttpUtil& util) override;

    // The text of a member of the reply; nothing while there is no reply or no such member.
    std::optional<std::string> member(const char* key) const;
    void addNavigationButton();

    std::string sid_;
    std::optional<fnd::Value> dict_;
    LoadStatus loadStatus_ = Loading;
    std::shared_ptr<HttpUtil> httputil_;
    std::shared_ptr<ui::TableView> table_;
};
