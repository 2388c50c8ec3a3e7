#include "CityViewController.h"

#include "CityViewControllerDelegate.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "ProvinceMapper.h"
#include "Screen.h"

#include <map>

namespace {

const ui::Color kTableBackground = ui::Color::rgb(237, 240, 246);
const ui::Color kSelectedRow{1.0, 1.0, 0.7, 1.0, {}};

double screenHeight() {
    return ui::Screen::mainScreen().isFourInch() ? 548 : 460;
}

}  // namespace

CityViewController::CityViewController() {
    setTitle("开户地选择");
}

void CityViewController::loadView() {
    const ui::Rect frame(0, 0, 320, screenHeight());
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);

    // One row per province: the count of the id-to-name table, the ids taken from the start of the
    // id list.
    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    const std::map<std::string, std::string> names = mapper.provinces();
    sids_ = mapper.sidArray();
    if (sids_.size() > names.size()) sids_.resize(names.size());

    table_ = std::make_shared<ui::TableView>(frame, ui::TableView::Style::Grouped);
    // The navigation controller fits the view to the room it has (below an opaque bar, less than
    // the screen): the table follows, so that its last rows scroll into sight.
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    table_->setBackgroundColor(kTableBackground);
    table_->setBackgroundView(nullptr);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::SingleLine);
    table_->setShowsVerticalScrollIndicator(true);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
}

void CityViewController::backAction() {
    leave();
}

void CityViewController::leave() {
    ui::NavigationController* navigation = navigationController();
    if (navigation == nullptr) return;
    if (navigation->viewControllers().size() == 2) fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    navigation->popViewControllerAnimated(true);
}

int CityViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(sids_.size());
}

std::shared_ptr<ui::TableViewCell> CityViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "Cell");
    const std::string& sid = sids_.at(static_cast<std::size_t>(indexPath.row));
    const std::map<std::string, std::string> names = ProvinceMapper::sharedManager().provinces();
    const auto name = names.find(sid);
    cell->textLabel().setText(name == names.end() ? std::string() : name->second);
    const bool marked = sid == selected_;
    cell->setAccessoryType(marked ? ui::TableViewCell::AccessoryType::Checkmark : ui::TableViewCell::AccessoryType::None);
    cell->setBackgroundColor(marked ? kSelectedRow : ui::Color::whiteColor());
    return cell;
}

void CityViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Popping drops the navigation controller's hold on the picker; keep it for the delegate call.
    const auto self = shared();
    tableView.deselectRowAtIndexPath(indexPath, true);
    const std::string sid = sids_.at(static_cast<std::size_t>(indexPath.row));
    leave();
    if (selectionDelegate_ == nullptr) return;
    selected_ = sid;
    selectionDelegate_->cityViewControllerDidSelecton(*this);
}
