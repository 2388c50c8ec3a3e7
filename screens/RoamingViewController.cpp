/*
 * Builds a two-page screen inside a horizontally paging scroll view. The first page lists the
 * country keys read from roaming.plist, and the second lists the SSIDs of the country last
 * selected. Tab taps, the end of a swipe and row selection all move between the pages, and each
 * keeps isLeftTabOn_ and the tab images in step. ssidArray_ decides what the second table shows;
 * it is cleared when the SSID tab is tapped and when a swipe lands back on the country page.
 * loadView builds the scroll view that viewDidLoad then fills. The switch stores the roaming
 * choice in user defaults and InstanceObject, then updates the roaming and Wi-Fi managers.
 */
#include "RoamingViewController.h"

#include "AlertView.h"
#include "Animator.h"
#include "Bundle.h"
#include "Button.h"
#include "Device.h"
#include "ImageView.h"
#include "InstanceObject.h"
#include "Label.h"
#include "Log.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "PropertyList.h"
#include "RectEdge.h"
#include "RoamingManager.h"
#include "Screen.h"
#include "ScrollView.h"
#include "Switch.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

#include <algorithm>
#include <cmath>

namespace {

const ui::Color kPageBackground = ui::Color::rgb(237, 240, 246);
const ui::Color kRowText = ui::Color::rgb(71, 81, 102);
const ui::Color kGroupedBackground = ui::Color::rgb(239, 239, 244);
constexpr double kTabHeight = 44;
constexpr double kTabWidth = 130;
constexpr double kCountryRowHeight = 50;
constexpr double kSSIDRowHeight = 25;
constexpr double kPageAnimation = 0.3;
constexpr const char* kCountryCell = "roamingListCell";
constexpr const char* kSSIDCell = "SSIDListCell";

// The number before the first "." of a country key; nothing when the key does not start so.
std::optional<long> keyNumber(const std::string& key) {
    const std::size_t dot = key.find('.');
    // A key with no "." or one starting with "." has no number, so "12.Japan" gives 12 while
    // "Japan" and ".x" give nothing.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    // Every character before the dot must be a digit, so "1a.x" and "-3.x" give nothing and strtol
    // only ever sees a plain digit run.
    if (!std::all_of(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(dot), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::strtol(key.substr(0, dot).c_str(), nullptr, 10);
}

// The country name a key shows: the text after its first ".", or the whole key without one.
std::string countryName(const std::string& key) {
    const std::size_t dot = key.find('.');
    // Any key containing a "." is cut here, numbered or not, so "12.Japan" shows "Japan".
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

// Makes an image view at frame showing the named bundle image; callers add it to a parent
// themselves.
std::shared_ptr<ui::ImageView> imageAt(const char* name, ui::Rect frame) {
    auto image = std::make_shared<ui::ImageView>(frame);
    image->setImage(ui::Image::named(name));
    return image;
}

}  // namespace

RoamingViewController::RoamingViewController() { setTitle("WiFi国际漫游国家列表"); }

// The tables and the paging view drop their pointers to this controller before it goes; the scroll
// view still holds the tables as subviews.
RoamingViewController::~RoamingViewController() {
    for (const auto& table : {leftTableView_, rightTableView_}) {
        if (!table) continue;
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        table->removeFromSuperview();
    }
    if (scrollView_) scrollView_->setDelegate(nullptr);
}

// Only portrait is allowed; the fixed 320-point layout below relies on it.
bool RoamingViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
    return orientation == ui::InterfaceOrientation::Portrait;
}

// The fixed part of the screen: the two tabs and the switch above the two-page scroll view.
void RoamingViewController::loadView() {
    // The view is 504 points tall on a four-inch screen and 416 otherwise; the scroll view gets
    // that height minus the 44-point tab row.
    const double height = ui::Screen::mainScreen().isFourInch() ? 504 : 416;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    setView(root);
    containerView_ = std::make_shared<ui::View>(root->bounds());
    root->addSubview(containerView_);

    tabLeft_ = std::make_shared<ui::Button>(ui::Rect(0, 0, kTabWidth, kTabHeight));
    tabLeft_->setAccessibilityIdentifier("countryTab");
    tabLeft_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { leftTabBtn(); });
    tabRight_ = std::make_shared<ui::Button>(ui::Rect(kTabWidth, 0, kTabWidth, kTabHeight));
    tabRight_->setAccessibilityIdentifier("ssidTab");
    tabRight_->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { rightTabBtn(); });
    // The switch sits right of both tabs, at x = 2 × 130 + 5 = 265.
    switch_ = std::make_shared<ui::Switch>(ui::Rect(2 * kTabWidth + 5, 7, 51, 31));
    switch_->setAccessibilityIdentifier("roamingSwitch");
    // The switch starts on whenever RoamingDisableInt is non-zero; switchChanged writes -1 when on
    // and 0 when off.
    switch_->setOn(InstanceObject::RoamingDisableInt() != 0);
    switch_->addTarget(ui::ControlEvent::ValueChanged, [this](ui::Control&) { switchChanged(); });
    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect(0, kTabHeight, 320, height - kTabHeight));
    scrollView_->setAccessibilityIdentifier("pages");
    // Two 320-point pages sit side by side, the country page at x 0 to 320 and the SSID page at
    // 320 to 640, which is why the SSID views are placed at x 330 and beyond.
    scrollView_->setContentSize({2 * kPageWidth, height - kTabHeight});
    for (const auto& view : std::initializer_list<ui::ViewPtr>{tabLeft_, tabRight_, switch_, scrollView_})
        containerView_->addSubview(view);
}

void RoamingViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // On system 7 and later the content is laid out below an opaque bar instead of under it.
    if (ui::Device::currentDevice().systemVersionNumber() >= 7) {
        setEdgesForExtendedLayout(ui::RectEdge::None);
        if (ui::NavigationController* navigation = navigationController())
            navigation->navigationBar().setTranslucent(false);
    }
    isLeftTabOn_ = true;
    setTabImages(true);
    // The controller's table-delegate base also serves as the paging view's delegate, so
    // scrollViewDidEndDecelerating receives both the paging view's scrolls and the tables' scrolls
    // and must tell them apart itself.
    scrollView_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setBackgroundColor(kPageBackground);
    // Both pages need scrollView_ from loadView, and the country page also loads the plist data
    // that the tables read.
    buildCountryPage();
    buildSSIDPage();
}

void RoamingViewController::buildCountryPage() {
    // If the resource is missing or the file is not a dictionary, plistDic_ stays as it was;
    // sortedKeys then returns nothing for a non-dictionary, so the country list comes out empty.
    if (const auto path = fnd::Bundle::main().pathForResource("roaming", "plist")) {
        std::string error;
        if (auto plist = fnd::PropertyList::readFile(*path, &error); plist && plist->isDictionary())
            plistDic_ = std::move(*plist);
        else
            fnd::Log::warning("roaming list: roaming.plist unreadable: " + error);
    }
    array_ = sortedKeys(plistDic_);

    // A 640 × 1136 screen mode gets a 338-point table; any other mode gets 300.
    const bool tall = ui::Screen::mainScreen().currentModeSize() == ui::Size{640, 1136};
    leftTableView_ = std::make_shared<ui::TableView>(ui::Rect(10, 95, 300, tall ? 338 : 300), ui::TableView::Style::Grouped);
    leftTableView_->setAccessibilityIdentifier("countries");
    leftTableView_->setSeparatorStyle(ui::TableView::SeparatorStyle::SingleLine);
    leftTableView_->setShowsVerticalScrollIndicator(false);
    leftTableView_->setShowsHorizontalScrollIndicator(false);
    leftTableView_->setAlwaysBounceVertical(true);
    leftTableView_->setBackgroundColor(ui::Color::clearColor());
    leftTableView_->setDataSource(this);
    leftTableView_->setDelegate(this);
    scrollView_->addSubview(leftTableView_);
    // The title image sits above the table, which starts at y 95.
    scrollView_->addSubview(imageAt("lie_iphone.png", ui::Rect(25, 20, 230, 56)));
}

void RoamingViewController::buildSSIDPage() {
    // The colour is set on the root view and shows wherever the container's children do not cover
    // it.
    view()->setBackgroundColor(kGroupedBackground);
    rightTableView_ = std::make_shared<ui::TableView>(ui::Rect(330, 150, 300, 200), ui::TableView::Style::Grouped);
    rightTableView_->setAccessibilityIdentifier("ssids");
    rightTableView_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    // Scrolling is off, so only the paging view moves this table, and its 200-point height caps
    // how many SSIDs are seen.
    rightTableView_->setScrollEnabled(false);
    rightTableView_->setBackgroundColor(ui::Color::clearColor());
    rightTableView_->setDataSource(this);
    rightTableView_->setDelegate(this);
    scrollView_->addSubview(rightTableView_);
    line_ = imageAt("mid_line.png", ui::Rect(330, 125, 300, 1));
    // The divider and the hot_name image stay hidden until an SSID cell is configured, and
    // forgetCountry hides them again.
    line_->setHidden(true);
    scrollView_->addSubview(line_);
    scrollView_->addSubview(imageAt("zi_iphone.png", ui::Rect(345, 18, 279, 80)));
    hotname_ = imageAt("hot_name.png", ui::Rect(345, 140, 60, 14));
    hotname_->setHidden(true);
    scrollView_->addSubview(hotname_);
}

std::vector<std::string> RoamingViewController::sortedKeys(const fnd::Value& plist) {
    std::vector<std::string> keys;
    if (!plist.isDictionary()) return keys;
    for (const auto& [key, value] : plist.dictionaryItems()) keys.push_back(key);
    // Numbered keys come first by number, then unnumbered keys in text order, and stable_sort
    // keeps equal numbers such as "1.a" and "1.b" in the dictionary's order. For example, "10.X",
    // "2.Y" and "Z" sort to "2.Y", "10.X", "Z", whereas plain text order would put "10.X" before
    // "2.Y".
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const std::optional<long> left = keyNumber(a);
        const std::optional<long> right = keyNumber(b);
        if (left && right) return *left < *right;
        // When exactly one key is numbered, returning true only if it is the left one puts
        // numbered keys before unnumbered ones.
        if (left || right) return left.has_value();
        return a < b;
    });
    return keys;
}

void RoamingViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Tabs and pages.

void RoamingViewController::setTabImages(bool countryPage) {
    // The _d image marks the tab of the page being shown.
    tabLeft_->setImage(ui::Image::named(countryPage ? "tab1_d.png" : "tab1.png"), ui::ControlState::Normal);
    tabRight_->setImage(ui::Image::named(countryPage ? "tab2.png" : "tab2_d.png"), ui::ControlState::Normal);
}

void RoamingViewController::leftTabBtn() {
    // If the country page is already shown, nothing happens; unlike a swipe back, this method does
    // not clear ssidArray_.
    if (isLeftTabOn_) return;
    setTabImages(true);
    isLeftTabOn_ = true;
    // The flag and images change before the 0.3-second slide, so a second tap during the slide
    // returns at once.
    ui::Animator::animate(kPageAnimation, 0, 0, [this] { scrollView_->setContentOffset({0, 0}); }, nullptr);
}

void RoamingViewController::rightTabBtn() {
    // Clearing first means this tab always opens an empty SSID page, even when a country had been
    // chosen.
    forgetCountry();
    showSSIDPage();
}

void RoamingViewController::showSSIDPage() {
    // If the SSID page is already shown, no new slide starts; row selection still reloads the
    // table itself.
    if (!isLeftTabOn_) return;
    setTabImages(false);
    isLeftTabOn_ = false;
    ui::Animator::animate(kPageAnimation, 0, 0, [this] { scrollView_->setContentOffset({kPageWidth, 0}); }, nullptr);
}

void RoamingViewController::forgetCountry() {
    // With no list, the SSID table reports zero rows.
    ssidArray_.reset();
    line_->setHidden(true);
    hotname_->setHidden(true);
    rightTableView_->reloadData();
}

void RoamingViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView != scrollView_.get()) return;
    const double width = scrollView.frame().size.width;
    // Rounds the offset to the nearest page. With width 320, x 150 gives floor(-10/320) + 1 = 0
    // and x 170 gives floor(10/320) + 1 = 1; any other page number changes nothing.
    const int page = static_cast<int>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
    if (page == 1) {
        setTabImages(false);
        isLeftTabOn_ = false;
    } else if (page == 0) {
        setTabImages(true);
        isLeftTabOn_ = true;
        // Swiping back to the countries forgets the chosen country, while swiping to page 1 keeps
        // it.
        if (ssidArray_) forgetCountry();
    }
}

// The switch.

void RoamingViewController::switchChanged() {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    RoamingManager& roaming = RoamingManager::shardInstance();
    const bool on = switch_->isOn();
    if (on) {
        // When turned on, the stored flag is removed and RoamingDisableInt becomes -1, which
        // loadView reads as on.
        defaults.removeObjectForKey("roamingDisable");
        InstanceObject::setRoamingDisableInt(-1);
        // Roaming was off when the connection screen set up: the manager is set up now.
        if (!roaming.objectsInitialized()) roaming.initialObjects();
    } else {
        // When turned off, the flag is stored as "YES" and RoamingDisableInt becomes 0.
        defaults.setObject("roamingDisable", "YES");
        InstanceObject::setRoamingDisableInt(0);
        // Only an existing roaming connection is logged off.
        if (roaming.connected()) roaming.logoff();
    }
    // The connection screen offers a partner network, or stops offering it, at once.
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    // The Wi-Fi state is refreshed only while the manager has a delegate.
    if (wifi.delegate() != nullptr) wifi.refreshWifiState();
    std::make_shared<ui::AlertView>("提示", on ? "您已开启国际漫游功能" : "您已关闭国际漫游功能", nullptr, "确定")->show();
    std::string error;
    // Defaults are flushed after the alert; a failed write is only logged, and the in-memory
    // choice stands.
    if (!defaults.synchronize(&error)) fnd::Log::error("roaming list: the user defaults were not written: " + error);
}

// Tables.

int RoamingViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int) {
    // The country table has one row per sorted key; the SSID table has none until a country is
    // chosen.
    if (&tableView == leftTableView_.get()) return static_cast<int>(array_.size());
    return ssidArray_ ? static_cast<int>(ssidArray_->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> RoamingViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         ui::IndexPath indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    const bool country = &tableView == leftTableView_.get();
    const char* identifier = country ? kCountryCell : kSSIDCell;
    // Colours are set once, when a cell is created. Font, selection style and text are set on
    // every call, because a reused cell keeps whatever it showed last.
    auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
        cell->textLabel().setTextColor(kRowText);
        // SSID cells are made transparent so the page background shows through the table.
        if (!country) {
            cell->setBackgroundColor(ui::Color::clearColor());
            cell->setBackgroundView(std::make_shared<ui::View>());
        }
    }
    cell->textLabel().setFont(ui::Font::systemFontOfSize(14));
    cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    if (country) {
        // Rows map one-to-one onto array_, the same order tableViewDidSelectRowAtIndexPath reads.
        cell->textLabel().setText(countryName(array_.at(row)));
        cell->setAccessoryType(ui::TableViewCell::AccessoryType::DisclosureIndicator);
    } else {
        cell->textLabel().setTextColor(kRowText);
        cell->textLabel().setText(ssidArray_ ? ssidArray_->at(row) : std::string());
        // The first SSID cell to be configured reveals the divider and the heading image above the
        // list.
        line_->setHidden(false);
        hotname_->setHidden(false);
    }
    return cell;
}

double RoamingViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath) {
    // Country rows are 50 points and SSID rows 25, so eight SSID rows span the table's 200 points.
    return &tableView == leftTableView_.get() ? kCountryRowHeight : kSSIDRowHeight;
}

// Both tables get a 1-point section header instead of the grouped default.
double RoamingViewController::tableViewHeightForHeaderInSection(ui::TableView&, int) { return 1; }

void RoamingViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Only country rows react to selection, and an empty list has nothing to look up.
    if (&tableView != leftTableView_.get() || array_.empty()) return;
    const fnd::Value& ssids = plistDic_.get(array_.at(static_cast<std::size_t>(indexPath.row)));
    std::vector<std::string> chosen;
    // A value that is not an array gives an empty list, so the SSID page opens with no rows and
    // with the divider still hidden.
    if (ssids.isArray()) {
        for (const fnd::Value& ssid : ssids.arrayItems()) chosen.push_back(ssid.stringValue());
    }
    // The list is set before the slide and the reload, so the SSID table reads the new country.
    ssidArray_ = std::move(chosen);
    showSSIDPage();
    rightTableView_->reloadData();
}
