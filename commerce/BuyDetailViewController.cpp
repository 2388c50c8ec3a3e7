/*
 * Loads the purchase records of one phone from "deal.info", shows them in a grouped table paged by
 * RecordPages, and saves the reply's "sumpoints" as the points balance. viewDidLoad must create
 * the HTTP helper and the Capi envelope before the first requestBuyDetail, because every request
 * is sealed by capi_ and every reply is opened by it. A failed seal, a failed transfer, a non-200
 * status or an unreadable reply all show the NetFailedView overlay, and its retry runs the whole
 * request again.
 */
#include "BuyDetailViewController.h"

#include "Dispatch.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "Label.h"
#include "LoadingAnimation.h"
#include "Log.h"
#include "NetFailedView.h"
#include "NotificationCenter.h"
#include "PointsAccount.h"
#include "UserDefaults.h"

namespace {

// RecordPages gets this text both when it appends the next page and when it draws the last row.
constexpr const char* kNoMoreText = "没有多余的记录了";
const ui::Color kLightGrey = ui::Color::rgb(237, 240, 246);
// Status label colours: green for a record whose status is 1, orange for any other status.
const ui::Color kGreen = ui::Color::rgb(124, 188, 68);
const ui::Color kOrange = ui::Color::rgb(244, 149, 106);

}  // namespace

BuyDetailViewController::BuyDetailViewController() : ui::TableViewController(ui::TableView::Style::Grouped) {
    setTitle("用户购买记录");
}

// The delegate is cleared before the cancel and the observer is removed, because both the request
// and the observer block call back into this object.
BuyDetailViewController::~BuyDetailViewController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (httputil_) {
        httputil_->setDelegate(nullptr);
        httputil_->cancel();
    }
}

void BuyDetailViewController::viewDidLoad() {
    // The animation resumes only when the userInfo holds "resume_animations" under that same key;
    // other posts of the name are ignored.
    fnd::NotificationCenter::defaultCenter().addObserver(
        this, "resume_animations", nullptr, [this](const fnd::Notification& notification) {
            if (notification.userInfo["resume_animations"].stringValue() == "resume_animations")
                LoadingAnimation::resume(imageView_);
        });
    ui::TableView& table = tableView();
    table.setBackgroundView(nullptr);
    table.setBackgroundColor(kLightGrey);
    table.setShowsVerticalScrollIndicator(false);
    // The device identifier, or an empty string when none is available, becomes the userId of
    // every request.
    httputil_ = HttpUtil::create();
    capi_ = std::make_unique<Capi>();
    capi_->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(std::string()));
    requestBuyDetail();
}

void BuyDetailViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    NetFailedView::remove(*view());
}

void BuyDetailViewController::requestBuyDetail() {
    // Every exit path stops this animation: the seal-failure branch below, or one of the two
    // delegate callbacks.
    LoadingAnimation::start(imageView_, *view());
    fnd::Value parameters = fnd::Value::dictionary({{"userId", capi_->ei()}});
    if (userPhone_) parameters.set("userPhone", *userPhone_);
    const auto request = capi_->serviceRequest("deal.info", parameters);
    // When sealing fails, the overlay is shown at once and no network call is made.
    if (!request) {
        fnd::Log::warning("purchase records: the request could not be sealed");
        LoadingAnimation::stop(imageView_);
        failToLoadBuyDetail();
        return;
    }
    httputil_->setAction(kAction);
    httputil_->DoHttpRequest(*request, this);
}

void BuyDetailViewController::httputilDidFinishLoading(HttpUtil& util) {
    LoadingAnimation::stop(imageView_);
    if (util.statusCode() != 200) {
        failToLoadBuyDetail();
        return;
    }
    // An empty 200 body leaves the screen as it is: no rows, no overlay, and the animation already
    // stopped.
    if (util.data().empty()) return;
    const auto reply = capi_->replyOf(util);
    if (!reply) {
        failToLoadBuyDetail();
        return;
    }
    loadBuyDetail((*reply)["dealinfos"].arrayItems());
    // The balance is written only when "sumpoints" is present, and the key is chosen by whether
    // InstanceObject holds a bound phone.
    if (reply->contains("sumpoints")) {
        fnd::UserDefaults::standardUserDefaults().setObject(
            PointsAccount::balanceKey(InstanceObject::bindPhoneString().has_value()), (*reply)["sumpoints"]);
    }
}

void BuyDetailViewController::httputilDidfailed(HttpUtil& util) {
    (void)util;
    LoadingAnimation::stop(imageView_);
    failToLoadBuyDetail();
}

void BuyDetailViewController::failToLoadBuyDetail() {
    NetFailedView::show(*view(), [this] { requestBuyDetail(); });
}

void BuyDetailViewController::loadBuyDetail(fnd::Value::Array records) {
    // Builds a 320-by-40 header with the phone before its caption, or the caption alone when no
    // phone was set, then reloads the table.
    pages_.showFirstPage(std::move(records));
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 40));
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 10, 300, 20));
    label->setText(userPhone_.value_or(std::string()) + "手机用户购买记录");
    label->setFont(ui::Font::boldSystemFontOfSize(16));
    label->setNumberOfLines(1);
    header->addSubview(label);
    tableView().setTableHeaderView(header);
    tableView().reloadData();
}

void BuyDetailViewController::appendTableWith() {
    pages_.appendNextPageTo(tableView(), kNoMoreText);
}

int BuyDetailViewController::tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) {
    (void)tableView, (void)section;
    return pages_.rowCount();
}

double BuyDetailViewController::tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    (void)tableView, (void)indexPath;
    return 50;
}

std::shared_ptr<ui::TableViewCell> BuyDetailViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                          ui::IndexPath indexPath) {
    // The more row returns here before items() is indexed, so the index below is used only for
    // record rows.
    if (pages_.isMoreRow(indexPath.row)) return pages_.moreCell(tableView, kNoMoreText);
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "Cell");
    const fnd::Value& record = pages_.items()[static_cast<std::size_t>(indexPath.row)];
    // For example, amount 30 shows "30元时长卡", and status 1 shows "购买成功" in green.
    cell->textLabel().setText(std::to_string(record["amount"].integerValue()) + "元时长卡");
    cell->textLabel().setFont(ui::Font::systemFontOfSize(17));
    cell->textLabel().setTextColor(ui::Color::darkGrayColor());
    if (ui::Label* detail = cell->detailTextLabel()) {
        detail->setText(record["date"].stringValue());
        detail->setTextColor(ui::Color::grayColor());
    }
    const bool bought = record["status"].integerValue() == 1;
    // A new status label is made on each call and replaces the accessory of a reused cell.
    auto status = std::make_shared<ui::Label>(ui::Rect(0, 0, 70, 30));
    status->setFont(ui::Font::systemFontOfSize(14));
    status->setTextAlignment(ui::TextAlignment::Center);
    status->setText(bought ? "购买成功" : "购买失败");
    status->setTextColor(bought ? kGreen : kOrange);
    cell->setAccessoryView(status);
    return cell;
}

void BuyDetailViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Only the more row reacts to a tap; record rows are just deselected.
    if (!pages_.isMoreRow(indexPath.row)) return;
    // Through the weak reference, a controller destroyed while the hop is queued is skipped
    // instead of appended to.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Dispatch::async([weak] {
        fnd::Dispatch::asyncMain([weak] {
            if (const auto screen = weak.lock()) static_cast<BuyDetailViewController&>(*screen).appendTableWith();
        });
    });
}
