#pragma once

#include "BaseViewController.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"

#include <memory>
#include <string>
#include <vector>

class CityViewControllerDelegate;

// The home-area picker "开户地选择": one row per province of the province map, the selected one
// ticked on a pale yellow row. Choosing a row pops the picker and tells the delegate, which reads
// selected(). When the picker returns to a tab's root screen (a stack of two) it posts
// "showrootnavbar", on a choice as on the back button.
class CityViewController : public BaseViewController, private ui::TableViewDataSource, private ui::TableViewDelegate {
public:
    CityViewController();
    std::string className() const override { return "CityViewController"; }

    CityViewControllerDelegate* selectionDelegate() const { return selectionDelegate_; }
    // Not owned.
    void setSelectionDelegate(CityViewControllerDelegate* delegate) { selectionDelegate_ = delegate; }
    // The province id marked in the list; after a choice, the chosen one (empty: none).
    const std::string& selected() const { return selected_; }
    void setSelected(std::string provinceId) { selected_ = std::move(provinceId); }

    void loadView() override;
    void backAction() override;

private:
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // Posts "showrootnavbar" when the stack holds two screens, then pops the picker.
    void leave();

    CityViewControllerDelegate* selectionDelegate_ = nullptr;
    std::string selected_;
    // The ids of the rows, read from the province map when the view is built.
    std::vector<std::string> sids_;
    std::shared_ptr<ui::TableView> table_;
};
