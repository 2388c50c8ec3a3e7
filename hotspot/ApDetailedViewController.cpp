#include "ApDetailedViewController.h"

#include "AlertView.h"
#include "Application.h"
#include "Button.h"
#include "Clock.h"
#include "Device.h"
#include "HttpUtil.h"
#include "HttpUtilDelegate.h"
#include "Json.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "PercentEncoding.h"
#include "Screen.h"
#include "Settings.h"
#include "URLRequest.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace {

const ui::Color kGreen = ui::Color::rgb(124, 188, 68);
const ui::Color kTableBackground = ui::Color::rgb(237, 240, 246);
const ui::Color kTodayRow{1.0, 1.0, 0.7, 1.0, {}};

struct Row {
    const char* label;  // nullptr: the member's own text is the label
    const char* key;
    bool opensAlert;
};

const std::array<Row, 7> kBasicRows = {{{nullptr, "name", true},
                                        {"类型", "type", false},
                                        {"所在省", "province", false},
                                        {"所在市", "city", false},
                                        {"所在区", "district", false},
                                        {"地址", "address", true},
                                        {"地标", "landmark", true}}};
const std::array<const char*, 7> kDays = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
const std::array<const char*, 7> kDayKeys = {"open_mon", "open_tue", "open_wed", "open_thu",
                                             "open_fri", "open_sat", "open_sun"};

}  // namespace

ApDetailedViewController::ApDetailedViewController(std::string sid) : sid_(std::move(sid)) {
    setTitle("正在载入数据...");
}

ApDetailedViewController::~ApDetailedViewController() {
    if (httputil_) {
        httputil_->setDelegate(nullptr);
        httputil_->cancel();
    }
}

std::optional<std::string> ApDetailedViewController::toTimeString(const fnd::Value& packed) {
    if (!packed.isInteger() && !packed.isReal()) return std::nullopt;
    const auto hours = static_cast<std::uint32_t>(packed.integerValue());
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u - %02u:%02u", hours >> 24 & 0xff, hours >> 16 & 0xff,
                  hours >> 8 & 0xff, hours & 0xff);
    return std::string(text);
}

std::string ApDetailedViewController::getDispData(const std::optional<std::string>& value) const {
    if (value) return *value;
    switch (loadStatus_) {
    case Loading: return "载入中...";
    case Failed: return "载入失败";
    case Loaded: break;
    }
    return {};
}

int ApDetailedViewController::todayRow() {
    const std::time_t now = static_cast<std::time_t>(fnd::Clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // tm_wday counts from Sunday (0); Monday is row 0 and Sunday row 6.
    return (local.tm_wday + 6) % 7;
}

void ApDetailedViewController::loadView() {
    const bool ios7 = ui::Device::currentDevice().systemVersionNumber() >= 7;
    if (ios7) {
        setEdgesForExtendedLayout(ui::RectEdge::None);
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->navigationBar().setTranslucent(false);
            navigation->navigationBar().setBarTintColor(kGreen);
        }
    }
    const ui::Rect frame(0, 0, 320, ui::Screen::mainScreen().isFourInch() ? 548 : 460);
    auto root = std::make_shared<ui::View>(frame);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);
    table_ = std::make_shared<ui::TableView>(frame, ui::TableView::Style::Grouped);
    table_->setTag(kTableTag);
    // The navigation controller fits the view between its bar and the screen's foot: the table
    // follows, so that its last rows scroll into sight.
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    table_->setBackgroundColor(kTableBackground);
    table_->setDataSource(this);
    table_->setDelegate(this);
    root->addSubview(table_);

    fnd::URLRequest request(fnd::Settings::shared().stringOr("operator.hotspotDatabase.baseUrl", "") + kDetailPath);
    request.setHTTPMethod("POST");
    request.setHTTPBody(fnd::Json::write(fnd::Value::dictionary({{"sid", sid_}})));
    request.setValueForHTTPHeaderField("zh-cn", "Accept-Language");
    request.setValueForHTTPHeaderField("gzip, deflate", "Accept-Encoding");
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded;charset=UTF-8", "Content-Type");
    httputil_ = HttpUtil::create();
    httputil_->DoHttpRequest(request, this);
}

void ApDetailedViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ApDetailedViewController::httputilDidFinishLoading(HttpUtil& util) {
    if (util.statusCode() != 200) {
        loadStatus_ = Failed;
        setTitle("载入失败");
    } else if (auto reply = fnd::Json::parse(util.data()); reply && reply->isDictionary() && !reply->empty()) {
        loadStatus_ = Loaded;
        dict_ = std::move(reply);
        setTitle(member("name").value_or(std::string()));
        if (ui::Device::currentDevice().systemVersionNumber() >= 6) addNavigationButton();
    }
    if (table_) table_->reloadData();
}

void ApDetailedViewController::addNavigationButton() {
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) {
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            "导航", ui::BarButtonItem::Style::Bordered, [this](ui::BarButtonItem&) { navigationtoPlace(); }));
        return;
    }
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
    button->setTitle("导航", ui::ControlState::Normal);
    button->setTitleColor(kGreen, ui::ControlState::Normal);
    button->setTitleColor(ui::Color::grayColor(), ui::ControlState::Disabled);
    button->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { navigationtoPlace(); });
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

std::optional<std::string> ApDetailedViewController::member(const char* key) const {
    if (!dict_ || !dict_->contains(key)) return std::nullopt;
    const fnd::Value& value = dict_->get(key);
    if (value.isString() || value.isNumber()) return value.stringValue();
    return std::nullopt;
}

void ApDetailedViewController::navigationtoPlace() {
    if (!dict_) return;
    const auto latitude = static_cast<float>(dict_->get("latitude").doubleValue());
    const auto longitude = static_cast<float>(dict_->get("longitude").doubleValue());
    char place[64];
    std::snprintf(place, sizeof place, "%f,%f", static_cast<double>(latitude), static_cast<double>(longitude));
    // Driving directions from the current location to the hotspot, with traffic shown.
    ui::Application::sharedApplication().openURL("maps://?saddr=" + fnd::PercentEncoding::encode("Current Location") +
                                                 "&daddr=" + fnd::PercentEncoding::encode(place) +
                                                 "&q=" + fnd::PercentEncoding::encode(title()) +
                                                 "&dirflg=d&layer=traffic");
}

int ApDetailedViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 3;
}

int ApDetailedViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 1 ? 1 : 7;
}

std::string ApDetailedViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    switch (section) {
    case 0: return "基本信息";
    case 1: return "覆盖区域";
    default: return "开放时间";
    }
}

std::shared_ptr<ui::TableViewCell> ApDetailedViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                           ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1, "Cell");
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    cell->detailTextLabel()->setText({});
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section == 0) {
        const Row& basic = kBasicRows.at(row);
        if (basic.label == nullptr) {
            cell->textLabel().setText(getDispData(member(basic.key)));
        } else {
            cell->textLabel().setText(basic.label);
            cell->detailTextLabel()->setText(getDispData(member(basic.key)));
        }
        if (basic.opensAlert) cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::Default);
    } else if (indexPath.section == 1) {
        cell->textLabel().setText(getDispData(member("coverage")));
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::Default);
    } else {
        cell->textLabel().setText(kDays.at(row));
        std::optional<std::string> hours;
        if (dict_) hours = toTimeString(dict_->get(kDayKeys.at(row)));
        cell->detailTextLabel()->setText(getDispData(hours));
        if (indexPath.row == todayRow()) cell->setBackgroundColor(kTodayRow);
    }
    return cell;
}

void ApDetailedViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const char* key = nullptr;
    if (indexPath.section == 0 && kBasicRows.at(static_cast<std::size_t>(indexPath.row)).opensAlert)
        key = kBasicRows.at(static_cast<std::size_t>(indexPath.row)).key;
    else if (indexPath.section == 1)
        key = "coverage";
    if (key == nullptr) return;
    const std::optional<std::string> text = member(key);
    if (!text) return;
    std::make_shared<ui::AlertView>("提示", *text, nullptr, "关闭")->show();
}
