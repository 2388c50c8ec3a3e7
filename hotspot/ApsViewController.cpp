#include "ApsViewController.h"

#include "APAnnotation.h"
#include "ApDetailedViewController.h"
#include "ApsViewControllerDelegate.h"
#include "Device.h"
#include "Label.h"
#include "NavigationController.h"
#include "Screen.h"

namespace {

constexpr double kRowHeight = 60;

}  // namespace

ApsViewController::ApsViewController() {
    setTitle("热点列表");
}

void ApsViewController::loadView() {
    const ui::Rect frame(0, 0, 320, ui::Screen::mainScreen().isFourInch() ? 548 : 460);
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);
    table_ = std::make_shared<ui::TableView>(frame, ui::TableView::Style::Plain);
    table_->setTag(kTableTag);
    // The navigation controller fits the view between its bar and the screen's foot: the table
    // follows, so that its last rows scroll into sight.
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    if (ui::Device::currentDevice().systemVersionNumber() <= 7)
        table_->setBackgroundColor(ui::Color::rgb(237, 240, 246));
    root->addSubview(table_);
}

void ApsViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

int ApsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(visiableAPA_.size());
}

std::shared_ptr<ui::TableViewCell> ApsViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "Cell");
    const auto& entry = visiableAPA_.at(static_cast<std::size_t>(indexPath.row));
    if (const auto* hotspot = dynamic_cast<const APAnnotation*>(entry.get())) {
        cell->textLabel().setText(hotspot->title());
        cell->detailTextLabel()->setText(hotspot->subTitle());
    } else {
        cell->textLabel().setText("当前位置");
        cell->detailTextLabel()->setText({});
    }
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCell::AccessoryType::DetailDisclosureButton);
    return cell;
}

double ApsViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return kRowHeight;
}

void ApsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    // Popping drops the navigation controller's hold on the list; keep it for the delegate call.
    const auto self = shared();
    setTitle(visiableAPA_.at(static_cast<std::size_t>(indexPath.row))->title());
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    if (delegate_) delegate_->apsViewControllerDidSelection(*this);
}

void ApsViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    const auto* hotspot = dynamic_cast<const APAnnotation*>(visiableAPA_.at(static_cast<std::size_t>(indexPath.row)).get());
    ui::NavigationController* navigation = navigationController();
    if (hotspot == nullptr || navigation == nullptr) return;
    navigation->pushViewController(std::make_shared<ApDetailedViewController>(hotspot->sid()), true);
}
