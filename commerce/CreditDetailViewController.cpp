/*
 * Loads the points history from the "point.detail" service, sorts it newest first and pages it
 * into a grouped table whose header shows the balance. viewDidLoad builds the HTTP client and the
 * Capi, then requestCreditsDetail seals the request with the device identifier and the optional
 * phone. The HttpUtil delegate callbacks stop the loading animation and either fill the table and
 * header or show a retry view, which calls requestCreditsDetail again. Tapping the trailing row of
 * the table appends the next page on a later main-queue turn.
 */
#include "CreditDetailViewController.h"

#include "LoginAccountUtil.h"
#include "AlertView.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "Dispatch.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "Image.h"
#include "InstanceObject.h"
#include "LoadingAnimation.h"
#include "Log.h"
#include "NavigationController.h"
#include "NetFailedView.h"
#include "NotificationCenter.h"
#include "PointsAccount.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr const char* kNoMoreText = "没有更多内容了";
// The colours are written as 0–1 fractions scaled to the 0–255 range that rgb takes.
const ui::Color kBackground = ui::Color::rgb(0.933 * 255, 0.945 * 255, 0.969 * 255);
const ui::Color kGreen = ui::Color::rgb(0.486 * 255, 0.737 * 255, 0.267 * 255);
const ui::Color kOrange = ui::Color::rgb(0.957 * 255, 0.584 * 255, 0.416 * 255);

// The entries by "id", highest first; entries with equal ids keep their order. Each id is read
// once, not at every comparison.
fnd::Value::Array newestFirst(const fnd::Value::Array& entries) {
    // Each entry's id is paired with its original index, so the sort moves only pairs and the
    // entries are copied once, in their final order.
    std::vector<std::pair<std::int64_t, std::size_t>> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) order.emplace_back(entries[i]["id"].integerValue(), i);
    // stable_sort keeps equal ids in their original order: ids 3, 7, 3 come out as 7, then the
    // first 3, then the second 3.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    fnd::Value::Array sorted;
    sorted.reserve(entries.size());
    for (const auto& [id, at] : order) sorted.push_back(entries[at]);
    return sorted;
}

}  // namespace

CreditDetailViewController::CreditDetailViewController() : ui::TableViewController(ui::TableView::Style::Grouped) {
    setTitle("时长豆明细");
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 32));
    back->setTitle("返回", ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back.png"), ui::ControlState::Normal);
    back->setBackgroundImage(ui::Image::named("toolbar_back_hl.png"), ui::ControlState::Highlighted);
    back->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backAction(); });
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
}

CreditDetailViewController::~CreditDetailViewController() {
    // The "resume_animations" observer's lambda captures this, so it is removed before the
    // controller goes away.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (httputil_) {
        // The delegate is cleared before cancelling, so no callback from this request can reach
        // the controller after it is destroyed.
        httputil_->setDelegate(nullptr);
        httputil_->cancel();
    }
}

void CreditDetailViewController::viewDidLoad() {
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, "resume_animations", nullptr, [this](const fnd::Notification& notification) {
            // Only a notification whose userInfo "resume_animations" value is exactly that string
            // restarts the spinner.
            if (notification.userInfo["resume_animations"].stringValue() == "resume_animations")
                LoadingAnimation::resume(imageView_);
        });
    tableView().setBackgroundColor(kBackground);
    tableView().setShowsVerticalScrollIndicator(false);
    // httputil_ and capi_ are first made here, so requestCreditsDetail, including the retry from
    // the failure view, can only run after viewDidLoad.
    httputil_ = HttpUtil::create();
    capi_ = std::make_unique<Capi>();
    // When the device has no identifier, ei is empty and the request then leaves out "cuid".
    capi_->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string()));
    requestCreditsDetail();
}

void CreditDetailViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    NetFailedView::remove(*view());
}

void CreditDetailViewController::backAction() {
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void CreditDetailViewController::requestCreditsDetail() {
    LoadingAnimation::start(imageView_, *view());
    fnd::Value parameters = fnd::Value::dictionary();
    // "p" is sent only when a phone was given through setUserId.
    if (userId_) parameters.set("p", *userId_);
    if (!capi_->ei().empty()) parameters.set("cuid", capi_->ei());
    // When serviceRequest cannot build the request, it returns nothing; the screen then stops the
    // animation and shows the retry view without sending anything.
    std::optional<fnd::URLRequest> request = capi_->serviceRequest("point.detail", parameters);
    if (!request) {
        fnd::Log::warning("points history: the request could not be sealed");
        LoadingAnimation::stop(imageView_);
        failToLoad();
        return;
    }
    // The whole history comes in one reply, so the body cap is raised to 16 MiB. A longer body
    // ends in httputilDidfailed with DataLengthExceedsMaximum.
    request->setMaximumBodyLength(kMaximumReplyLength);
    httputil_->setAction(kAction);
    httputil_->DoHttpRequest(*request, this);
}

void CreditDetailViewController::httputilDidFinishLoading(HttpUtil& util) {
    LoadingAnimation::stop(imageView_);
    // Any status other than 200 shows the retry view without reading the body.
    if (util.statusCode() != 200) {
        failToLoad();
        return;
    }
    // An empty body stops the animation and leaves the screen as it is, with neither a list nor a
    // failure view.
    if (util.data().empty()) return;
    // replyOf yields nothing when the body cannot be read as a service reply; that case also shows
    // the retry view.
    const auto reply = capi_->replyOf(util);
    if (!reply) {
        failToLoad();
        return;
    }
    // loadCreditsDetail must run first: it creates headerLabel_, which takeBalance then writes the
    // reply's balance into.
    loadCreditsDetail(newestFirst((*reply)["pdList"].arrayItems()));
    takeBalance(*reply);
}

void CreditDetailViewController::takeBalance(const fnd::Value& reply) {
    const std::string phone = reply["phone"].stringValue();
    // An empty or absent "phone" leaves the bound phone untouched.
    if (!phone.empty()) LoginAccountUtil::adoptBindPhone(phone);
    if (!reply.contains("points")) return;
    // The balance is stored under the bound or the device key, chosen by whether the reply named a
    // phone. A reply without "points" keeps the stored balance and the header's numberOfCredits_
    // text.
    PointsAccount::storeBalance(PointsAccount::balanceKey(!phone.empty()), reply["points"]);
    headerLabel_->setText("时长豆: " + std::to_string(reply["points"].integerValue()));
}

void CreditDetailViewController::httputilDidfailed(HttpUtil& util) {
    LoadingAnimation::stop(imageView_);
    const std::optional<fnd::URLError>& error = util.error();
    // An exchange without an error object is logged as a time-out.
    fnd::Log::warning("points history: the request failed: " + (error ? error->description() : std::string("timed out")));
    // Only an over-long reply gets an alert; every failure then shows the retry view.
    if (error && error->code() == fnd::URLError::DataLengthExceedsMaximum)
        std::make_shared<ui::AlertView>("提示", kTooLongText, nullptr, "确定")->show();
    failToLoad();
}

void CreditDetailViewController::failToLoad() {
    // The retry view is removed in viewWillDisappear; its button reruns the whole request,
    // including the loading animation.
    NetFailedView::show(*view(), [this] { requestCreditsDetail(); });
}

void CreditDetailViewController::loadCreditsDetail(fnd::Value::Array entries) {
    // The whole sorted history goes to pages_, which shows the first page of it.
    pages_.showFirstPage(std::move(entries));
    // The header is rebuilt on each load. It first shows numberOfCredits_ from setNumberOfCredits,
    // until takeBalance replaces that text with the reply's balance.
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 40));
    header->setBackgroundColor(kBackground);
    headerLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 10, 300, 20));
    headerLabel_->setFont(ui::Font::boldSystemFontOfSize(14));
    headerLabel_->setTextColor(kGreen);
    headerLabel_->setText("时长豆: " + std::to_string(numberOfCredits_));
    header->addSubview(headerLabel_);
    tableView().setTableHeaderView(header);
    tableView().reloadData();
}

int CreditDetailViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    // The row count comes from pages_ and may include the trailing row that isMoreRow recognises.
    return pages_.rowCount();
}

double CreditDetailViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    (void)tableView, (void)indexPath;
    return 50;
}

std::shared_ptr<ui::TableViewCell> CreditDetailViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                             ui::IndexPath indexPath) {
    // The trailing row gets pages_'s own cell. Every other row indexes pages_.items() directly, so
    // its row number must be below the item count.
    if (pages_.isMoreRow(indexPath.row)) return pages_.moreCell(tableView, kNoMoreText);
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "Cell");
    const fnd::Value& entry = pages_.items()[static_cast<std::size_t>(indexPath.row)];
    cell->textLabel().setText(entry["description"].stringValue());
    cell->textLabel().setFont(ui::Font::systemFontOfSize(15));
    cell->textLabel().setTextColor(ui::Color::darkGrayColor());
    if (ui::Label* detail = cell->detailTextLabel()) {
        detail->setText(entry["date"].stringValue());
        detail->setTextColor(ui::Color::grayColor());
    }
    // Type 1 is an earning, shown green with "+"; any other type is shown orange with "-". For
    // example, 20 points of type 1 gives "+20" and of type 2 gives "-20".
    const bool earned = entry["type"].integerValue() == 1;
    // A new amount label is made each time, replacing the accessory of a reused cell.
    auto amount = std::make_shared<ui::Label>(ui::Rect(0, 0, 55, 30));
    amount->setTextAlignment(ui::TextAlignment::Center);
    amount->setText((earned ? "+" : "-") + std::to_string(entry["points"].integerValue()));
    amount->setTextColor(earned ? kGreen : kOrange);
    cell->setAccessoryView(amount);
    return cell;
}

void CreditDetailViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (!pages_.isMoreRow(indexPath.row)) return;
    // A weak pointer lets the append be skipped when the screen is gone before the main-queue
    // block runs.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The round trip through a background queue and back to the main queue makes the append happen
    // after this selection handler has returned, and it touches the table on the main queue.
    fnd::Dispatch::async([weak] {
        fnd::Dispatch::asyncMain([weak] {
            if (const auto screen = weak.lock())
                static_cast<CreditDetailViewController&>(*screen).pages_.appendNextPageTo(
                    static_cast<CreditDetailViewController&>(*screen).tableView(), kNoMoreText);
        });
    });
}
