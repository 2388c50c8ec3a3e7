#include "NoticeViewController.h"

#include "BaseViewController.h"

#include "Button.h"
#include "CreditsRuleViewController.h"
#include "Device.h"
#include "Image.h"
#include "ImageView.h"
#include "Label.h"
#include "Log.h"
#include "NavigationController.h"
#include "NoticeManager.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "Screen.h"
#include "StoreFile.h"

namespace {

constexpr double kRowHeight = 70;
const ui::Color kTableBackground = ui::Color::rgb(237, 240, 246);
const ui::Color kEvenRow = ui::Color::rgb(223, 228, 234);
const ui::Color kGreen = ui::Color::rgb(124, 188, 68);

bool isRead(const fnd::Value& notice) {
    return notice.contains("isread");
}

void writeList(const std::string& path, const fnd::Value::Array& list) {
    std::string error;
    if (fnd::PropertyList::writeFile(path, fnd::Value(list), &error)) return;
    fnd::Log::warning("notices: " + path + " not written: " + error);
    // A file that could not be read for now: the person hears that what they change may be lost.
    fnd::StoreFile::noteFailedWrite(path);
}

}  // namespace

NoticeViewController::NoticeViewController() : ui::TableViewController(ui::TableView::Style::Plain) {
    setTitle("公告");
    navigationItem().setLeftBarButtonItem(BaseViewController::backItem([this] { backAction(); }));
}

void NoticeViewController::viewDidLoad() {
    ui::TableView& table = tableView();
    table.setBackgroundColor(kTableBackground);
    table.setBackgroundView(nullptr);
    table.setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table.setShowsVerticalScrollIndicator(false);

    if (ui::Device::currentDevice().systemVersionNumber() >= 7) {
        editItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Edit,
                                                        [this](ui::BarButtonItem&) { editBtn(); });
    } else {
        auto edit = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
        edit->setTitle("编辑", ui::ControlState::Normal);
        edit->setTitleColor(kGreen, ui::ControlState::Normal);
        edit->setTitleColor(ui::Color::whiteColor(), ui::ControlState::Disabled);
        edit->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { editBtn(); });
        editItem_ = std::make_shared<ui::BarButtonItem>(edit);
    }
    doneItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Done,
                                                    [this](ui::BarButtonItem&) { doneBtn(); });
    navigationItem().setRightBarButtonItem(editItem_);

    noticeArray_ = NoticeManager::GetNoticeConfig().value_or(fnd::Value::Array{});
    if (!noticeArray_.empty()) {
        table.reloadData();
        return;
    }
    editItem_->setEnabled(false);
    if (editItem_->customView()) static_cast<ui::Control&>(*editItem_->customView()).setEnabled(false);
    noticeEmpty();
}

void NoticeViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    if (emptyPicture_) {
        emptyPicture_->removeFromSuperview();
        emptyPicture_.reset();
    }
}

void NoticeViewController::noticeEmpty() {
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 258, 219));
    picture->setImage(ui::Image::named("wlan_empty.png"));
    picture->setBackgroundColor(ui::Color::clearColor());
    picture->setCenter({160, ui::Screen::mainScreen().isFourInch() ? 200.0 : 150.0});
    picture->setTag(kEmptyPictureTag);
    view()->addSubview(picture);
    emptyPicture_ = picture;
}

void NoticeViewController::backAction() {
    dismissViewControllerAnimated(true);
}

void NoticeViewController::editBtn() {
    ui::TableView& table = tableView();
    if (table.isEditing()) return;
    table.setEditing(true, true);
    navigationItem().setRightBarButtonItem(doneItem_, true);
}

void NoticeViewController::doneBtn() {
    ui::TableView& table = tableView();
    if (!table.isEditing()) return;
    table.setEditing(false, true);
    navigationItem().setRightBarButtonItem(editItem_, true);
}

void NoticeViewController::writeNotices() const {
    writeList(NoticeManager::GetNoticeFileName(), noticeArray_);
}

int NoticeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(noticeArray_.size());
}

std::shared_ptr<ui::TableViewCell> NoticeViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Subtitle, "Cell");
        auto separator = std::make_shared<ui::ImageView>(ui::Rect(5, 68, 310, 1));
        separator->setImage(ui::Image::named("sep_line_01.png"));
        cell->addSubview(separator);
    }
    const fnd::Value& notice = noticeArray_.at(static_cast<std::size_t>(indexPath.row));
    cell->textLabel().setText(notice["title"].stringValue());
    cell->detailTextLabel()->setText(notice["content"].stringValue());
    cell->imageView().setImage(ui::Image::named(isRead(notice) ? "noticeimage_01.png" : "noticeimage_02.png"));
    cell->imageView().setAccessibilityLabel(isRead(notice) ? "已读" : "未读");
    cell->setBackgroundColor(indexPath.row % 2 == 1 ? ui::Color::whiteColor() : kEvenRow);
    return cell;
}

double NoticeViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return kRowHeight;
}

std::string NoticeViewController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&,
                                                                                           ui::IndexPath) {
    return "删除";
}

void NoticeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    fnd::Value& notice = noticeArray_.at(static_cast<std::size_t>(indexPath.row));
    notice.set("isread", "YES");
    if (ui::TableViewCell* cell = tableView.cellForRowAtIndexPath(indexPath)) {
        cell->imageView().setImage(ui::Image::named("noticeimage_01.png"));
        cell->imageView().setAccessibilityLabel("已读");
    }
    writeNotices();
    const fnd::Value& url = notice["url"];
    if (!url.isString()) return;
    fnd::NotificationCenter::defaultCenter().post("hiddenrootnavbar");
    auto page = std::make_shared<CreditsRuleViewController>();
    page->setHidesBottomBarWhenPushed(true);
    page->setUrl(url.string());
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(page, true);
}

void NoticeViewController::tableViewCommitEditingStyle(ui::TableView& tableView,
                                                       ui::TableViewCell::EditingStyle editingStyle,
                                                       ui::IndexPath indexPath) {
    if (editingStyle != ui::TableViewCell::EditingStyle::Delete) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    fnd::Value::Array deleted = NoticeManager::getDeleteNoticesidArray().value_or(fnd::Value::Array{});
    deleted.push_back(noticeArray_.at(row)["id"]);
    writeList(NoticeManager::deleteNoticesFile(), deleted);

    noticeArray_.erase(noticeArray_.begin() + static_cast<std::ptrdiff_t>(row));
    writeNotices();
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableView::RowAnimation::None);
    if (noticeArray_.empty() && tableView.isEditing()) {
        tableView.setEditing(false, true);
        navigationItem().setRightBarButtonItem(editItem_, true);
        editItem_->setEnabled(false);
        if (editItem_->customView()) static_cast<ui::Control&>(*editItem_->customView()).setEnabled(false);
    }
}
