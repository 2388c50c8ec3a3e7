#pragma once

#include "Annotation.h"
#include "BaseViewController.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"

#include <memory>
#include <string>
#include <vector>

class ApsViewControllerDelegate;

// The hotspot list "热点列表": the hotspots (and at most the user's own location) whose pins the map
// showed when its list button was pressed, by name and address. A row takes the list back to the
// map, which selects that pin; a row's detail button opens the hotspot's details.
class ApsViewController : public BaseViewController, private ui::TableViewDataSource, private ui::TableViewDelegate {
public:
    static constexpr int kTableTag = 1;

    ApsViewController();
    std::string className() const override { return "ApsViewController"; }

    ApsViewControllerDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(ApsViewControllerDelegate* delegate) { delegate_ = delegate; }
    const std::vector<std::shared_ptr<ui::Annotation>>& visiableAPA() const { return visiableAPA_; }
    void setVisiableAPA(std::vector<std::shared_ptr<ui::Annotation>> entries) { visiableAPA_ = std::move(entries); }

    void loadView() override;
    void backAction() override;

private:
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    ApsViewControllerDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<ui::Annotation>> visiableAPA_;
    std::shared_ptr<ui::TableView> table_;
};
