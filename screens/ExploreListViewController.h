#pragma once

#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "Value.h"
#include "ViewController.h"
#include "TaskGroup.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class DispatchTimer;
}

class ExploreListViewControllerDelegate;

// One content page of the Explore tab: a table of cards (icon, title, summary) for the apps (list
// type 5), the movies/web page (6, one fixed row), the surfings (7) or the actives (8). A tap opens
// an offer wall or an app's page, an activity web page, the daily sign-in, the profile screen or
// the free-zone page (asking for a free card first when the device is on the hotspot but not
// logged on). On the actives page the sign-in item counts down to the next sign-in ("signinDate")
// with a one-second timer on the global queue whose steps run on the main queue; a step finds the
// item's cell only while it is on screen and otherwise waits for the next second.
//
// The list is given once (viewDidLoadCurrentView) and never replaced. Main thread, but for the
// icon downloads, which run as tasks of the page's group (CardPictureLoader) and hand the image
// to the main thread; they end with the page.
class ExploreListViewController : public ui::ViewController,
                                  private ui::TableViewDataSource,
                                  private ui::TableViewDelegate {
public:
    enum ListType : std::int32_t { Apps = 5, MoviesWeb = 6, Surfings = 7, Actives = 8 };
    static constexpr int kIconTag = 777;
    static constexpr int kCountdownTag = 100;
    static constexpr double kRowHeight = 75;

    ExploreListViewController();
    ~ExploreListViewController() override;
    std::string className() const override { return "ExploreListViewController"; }

    std::int32_t listtype() const { return listtype_; }
    void setListtype(std::int32_t type) { listtype_ = type; }
    // Not owned; the Explore screen clears it before it goes.
    ExploreListViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ExploreListViewControllerDelegate* delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::TableView>& tableViewList() const { return tableViewList_; }
    // The items shown (empty until the first list).
    const fnd::Value::Array& array() const { return array_; }
    // Whether the sign-in countdown shows a remaining time.
    bool isTimering() const { return isTimering_; }
    // Whether the countdown timer runs.
    bool hasCountdown() const { return timer_ != nullptr; }
    // Icon downloads still running.
    int pendingDownloads() const { return downloads_.pending(); }

    void loadView() override;
    void viewDidLoad() override;

    // Gives the page its list (the first one only; nothing on the movies/web page).
    void viewDidLoadCurrentView(const std::optional<fnd::Value::Array>& list);
    // Starts the sign-in countdown on the actives page when no countdown shows.
    void sheduleTimer();
    // "HH:MM:SS" (hours with at least two digits); nothing for 0 or less.
    static std::optional<std::string> lefttimeStringFromInt(std::int64_t seconds);

private:
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void fillCell(ui::TableViewCell& cell, int row);
    void selectRow(int row);
    void selectApp(const fnd::Value& item);
    void selectActive(const fnd::Value& item);
    void selectMoviesWeb();
    void openActivityPage(const std::string& url, const std::string& title, bool freeZone);
    void signWithPhonenum(const std::optional<std::string>& phone);
    void pushProfileBinding();

    // The row of the first "sign.in" item, if any.
    std::optional<int> signInRow() const;
    void countdownStep(int row, std::int64_t target);
    void stopCountdown();
    void downloadImage(ui::IndexPath indexPath, const std::string& address);
    void setcardcellImage(ui::IndexPath indexPath);

    std::shared_ptr<ui::TableView> tableViewList_;
    fnd::Value::Array array_;
    std::int32_t listtype_ = 0;
    ExploreListViewControllerDelegate* delegate_ = nullptr;
    bool isTimering_ = false;
    std::unique_ptr<fnd::DispatchTimer> timer_;
    fnd::TaskGroup downloads_;
};
