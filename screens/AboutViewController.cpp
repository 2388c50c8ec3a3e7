#include "AboutViewController.h"

#include "AlertView.h"
#include "Bundle.h"
#include "Device.h"
#include "HelpLine.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "ScreenStyle.h"
#include "Settings.h"
#include "VelantraWifi.h"

namespace {

constexpr int kFactsSection = 0;
constexpr int kCountersSection = 1;
constexpr int kCallSection = 2;
constexpr int kUdidRow = 0;
constexpr int kIdfaRow = 4;
constexpr std::size_t kUdidShown = 6;
constexpr std::size_t kIdfaShown = 8;

std::string deviceIdentifier() {
    return IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string());
}

std::string advertisingIdentifier() {
    return ui::Device::currentDevice().advertisingIdentifier();
}

std::uint32_t counter(const fnd::Value& facts, const std::string& key) {
    const fnd::Value& value = facts[key];
    return value.isNumber() ? static_cast<std::uint32_t>(value.integerValue()) : 0;
}

void showWhole(const std::string& text) {
    std::make_shared<ui::AlertView>("提示", text, nullptr, "关闭")->show();
}

}  // namespace

AboutViewController::AboutViewController() {
    setTitle("关于");
    const fnd::Value facts = VelantraWifi::getWifiDeviceStatus(VelantraWifi::kStatusAddress |
                                                               VelantraWifi::kStatusLinkAddress |
                                                               VelantraWifi::kStatusCounters);
    inBytes_ = counter(facts, "IN_BYTE");
    outBytes_ = counter(facts, "OUT_BYTE");
    if (facts["IP"].isString()) ip_ = facts["IP"].string();
    if (facts["MAC"].isString()) mac_ = facts["MAC"].string();
}

void AboutViewController::loadView() {
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) {
        if (ui::NavigationController* navigation = navigationController())
            navigation->navigationBar().setTranslucent(false);
    }
    const ui::Rect frame(0, 0, 320, screen_style::contentHeight());
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);
    table_ = screen_style::groupedTable(frame);
    table_->setAlwaysBounceVertical(true);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);
}

void AboutViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void AboutViewController::callForHelp() {
    HelpLine::callForHelp("OK");
}

int AboutViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 4;
}

int AboutViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    switch (section) {
    case kFactsSection:
        return ui::Device::currentDevice().systemVersionNumber() >= 6 ? 5 : 4;
    case kCountersSection:
        return 2;
    default:
        return 1;
    }
}

std::shared_ptr<ui::TableViewCell> AboutViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       ui::IndexPath indexPath) {
    if (indexPath.section == kCallSection) return callCell(tableView);
    return factCell(tableView, indexPath);
}

std::shared_ptr<ui::TableViewCell> AboutViewController::factCell(ui::TableView& tableView, ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "Cell");
    ui::Label& label = cell->textLabel();
    ui::Label& detail = *cell->detailTextLabel();
    label.setTextAlignment(ui::TextAlignment::Left);
    label.setTextColor(ui::Color::blackColor());
    label.setFont(ui::Font::boldSystemFontOfSize(17));
    detail.setText({});
    if (indexPath.section == kCountersSection) {
        const bool sent = indexPath.row == 0;
        label.setText(sent ? "发送数据" : "接收数据");
        detail.setText(VelantraWifi::byteToString(sent ? outBytes_ : inBytes_));
        return cell;
    }
    if (indexPath.section == kFactsSection) {
        switch (indexPath.row) {
        case kUdidRow:
            label.setText("UDID");
            detail.setText(deviceIdentifier().substr(0, kUdidShown));
            break;
        case 1:
            label.setText("IP");
            detail.setText(ip_.value_or(std::string()));
            break;
        case 2:
            label.setText("MAC");
            detail.setText(mac_.value_or(std::string()));
            break;
        case 3:
            label.setText("程序版本");
            detail.setText(fnd::Bundle::main().infoString("CFBundleShortVersionString"));
            break;
        default:
            label.setText("IDFA");
            detail.setText(advertisingIdentifier().substr(0, kIdfaShown));
            break;
        }
        return cell;
    }
    // The maker's notice line.
    label.setText(fnd::Settings::shared().stringOr("service.aboutNotice", ""));
    label.setTextAlignment(ui::TextAlignment::Center);
    label.setTextColor(ui::Color::darkGrayColor());
    label.setFont(ui::Font::systemFontOfSize(14));
    return cell;
}

std::shared_ptr<ui::TableViewCell> AboutViewController::callCell(ui::TableView& tableView) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("AboutCell");
    if (cell) return cell;
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "AboutCell");
    cell->textLabel().setText("如使用过程中遇到问题,请致电:");
    cell->textLabel().setFont(ui::Font::systemFontOfSize(14));
    auto call = std::make_shared<ui::Button>(ui::Rect(220, 9, 80, 30));
    call->setImage(ui::Image::named("phoneNum.png"), ui::ControlState::Normal);
    call->setImage(ui::Image::named("phoneNum_select.png"), ui::ControlState::Highlighted);
    call->titleLabel().setFont(ui::Font::systemFontOfSize(14));
    call->setTitle(HelpLine::number(), ui::ControlState::Normal);
    call->setAccessibilityIdentifier("callForHelp");
    call->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { callForHelp(); });
    cell->contentView().addSubview(call);
    return cell;
}

void AboutViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != kFactsSection) return;
    if (indexPath.row == kUdidRow) showWhole(deviceIdentifier());
    if (indexPath.row == kIdfaRow) showWhole(advertisingIdentifier());
}
