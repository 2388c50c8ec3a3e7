#pragma once

#include "Button.h"
#include "ImageView.h"
#include "Label.h"
#include "RefreshHeaderView.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "ViewController.h"

#include <memory>
#include <optional>
#include <string>

class SecondsCountdown;

// The fourth tab "我的": the points account's header (the bound phone, level, growth value,
// balance, the progress towards the next card and the daily sign-in button with its countdown, or a
// guest header that leads to phone binding) over a menu of the points history, the points help
// page, the account list, the hotspot map and the More menu. The figures come from the user
// defaults that the points client writes; the screen redraws on "refreashPoints".
class PersonalCenterViewController : public ui::ViewController,
                                     private ui::TableViewDataSource,
                                     private ui::TableViewDelegate {
public:
    static constexpr double kToastSeconds = 3;

    PersonalCenterViewController();
    ~PersonalCenterViewController() override;
    std::string className() const override { return "PersonalCenterViewController"; }

    ui::TableView& tableView() const { return *mTableView_; }
    // The pull-to-refresh header; null without a bound phone at load.
    const std::shared_ptr<ui::RefreshHeaderView>& refreshHeader() const { return refreshHeader_; }
    // The sign-in countdown started by sheduleTimer runs.
    bool isTimering() const;

    // The bound header's elements (null while the guest header shows).
    const std::shared_ptr<ui::Button>& signButton() const { return signButton_; }
    const std::shared_ptr<ui::Label>& countdownLabel() const { return countdownLabel_; }
    const std::shared_ptr<ui::ImageView>& progressBar() const { return progressBar_; }
    const std::shared_ptr<ui::Button>& bubble() const { return bubble_; }
    const std::shared_ptr<ui::Button>& leftCard() const { return leftCard_; }
    const std::shared_ptr<ui::Button>& rightCard() const { return rightCard_; }
    const std::shared_ptr<ui::Label>& exchangeableLabel() const { return exchangeableLabel_; }
    const std::shared_ptr<ui::Label>& needLabel() const { return needLabel_; }
    const std::shared_ptr<ui::Label>& levelLabel() const { return levelLabel_; }
    const std::shared_ptr<ui::Label>& growthLabel() const { return growthLabel_; }

    void viewDidLoad() override;

    void sign();
    void sheduleTimer();
    void headerRereshing();

private:
    void setupRefresh();
    void RefreashCredits();
    void failedToRefreashCredits();
    void placeCards();
    // Starts a countdown to the stored "signinDate" on the header's button and label.
    std::unique_ptr<SecondsCountdown> startSignCountdown();
    std::shared_ptr<ui::TableViewCell> guestHeader(ui::TableView& tableView);
    std::shared_ptr<ui::TableViewCell> boundHeader(ui::TableView& tableView, const std::string& phone);
    void pushScreen(std::shared_ptr<ui::ViewController> screen);

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView& tableView, int section) override;
    double tableViewHeightForFooterInSection(ui::TableView& tableView, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    std::shared_ptr<ui::TableView> mTableView_;
    std::shared_ptr<ui::RefreshHeaderView> refreshHeader_;
    // The countdown of sheduleTimer (it says isTimering) and the one of the last header built.
    std::unique_ptr<SecondsCountdown> signCountdown_;
    std::unique_ptr<SecondsCountdown> headerCountdown_;

    std::shared_ptr<ui::TableViewCell> headerCell_;
    std::shared_ptr<ui::Button> signButton_;
    std::shared_ptr<ui::Label> countdownLabel_;
    std::shared_ptr<ui::ImageView> progressBar_;
    std::shared_ptr<ui::Button> bubble_;
    std::shared_ptr<ui::Button> leftCard_;
    std::shared_ptr<ui::Button> rightCard_;
    std::shared_ptr<ui::Label> exchangeableLabel_;
    std::shared_ptr<ui::Label> needLabel_;
    std::shared_ptr<ui::Label> levelLabel_;
    std::shared_ptr<ui::Label> growthLabel_;
};
