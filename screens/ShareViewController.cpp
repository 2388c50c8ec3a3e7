/*
 * Shows a grouped table of ways to pass on a fixed share text that ends with a link read from
 * settings. The rows offer mail, three social services, and SMS, whose section appears only on
 * phones that can send text. Each row leads to a composer or to a service SDK. QQ and WeChat first
 * show an action sheet, and actionSheetClickedButtonAtIndex tells the two sheets apart by tag.
 * lastText_ starts as the share text and then holds the last text finished in the WeChat text
 * composer, which is also sent to delegate_ along with the chosen scene.
 */
#include "ShareViewController.h"

#include "BaseViewController.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Application.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "Device.h"
#include "Image.h"
#include "ImageView.h"
#include "InstanceObject.h"
#include "Label.h"
#include "KYShareViewController.h"
#include "MailComposeViewController.h"
#include "MessageComposeViewController.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PercentEncoding.h"
#include "QQApiInterface.h"
#include "Screen.h"
#include "Settings.h"
#include "ShareRewards.h"
#include "ShareViewControllerDelegate.h"
#include "TextViewController.h"
#include "WXApi.h"
#include "WeiboSDK.h"
#include "WiFiPointsManager.h"
#include "Window.h"
#include "sdkCall.h"

#include <array>

namespace {

const ui::Color kBackground = ui::Color::rgb(237, 240, 246);
constexpr const char* kNoMailAccountText = "您尚未在系统中配置邮件帐号，请先到Mail程序中配置您的邮件帐号";

struct Row {
    const char* image;
    const char* text;
};
constexpr Row kMailRow = {"mail.png", "通过邮件推荐给好友"};
constexpr std::array<Row, 3> kSocialRows = {{{"sinawb.png", "分享给微博好友"}, {"qq.png", "分享给QQ好友"}, {"weixin.png", "分享给微信好友"}}};
constexpr Row kMessageRow = {"message.png", "通过短信通知给好友"};

// Missing settings read as an empty string, so the link and the app keys can be empty.
std::string setting(const std::string& key) {
    return fnd::Settings::shared().stringOr(key, "");
}

void showAlert(const std::string& message, const std::string& button = "确定") {
    std::make_shared<ui::AlertView>("提示", message, nullptr, button)->show();
}

bool smsSectionShown() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::Device::InterfaceIdiom::Phone &&
           ui::MessageComposeViewController::canSendText();
}

}  // namespace

std::string ShareViewController::shareLink() {
    return setting("share.linkUrl");
}

std::string ShareViewController::shareText() {
    // The share text always ends with the link, and the mail, SMS and social routes all send this
    // same text.
    return "SkarventWiFi跨网络，不限流，网速快，三千万小伙伴的共同选择，赶紧加入我们吧！" + shareLink();
}

// -1 and the listed QQ error codes get alert texts; any code not listed gives an empty string and
// therefore no alert.
std::string ShareViewController::sendResultText(int code) {
    switch (code) {
    case -1: return "发送失败";
    case kits::QQApiInterface::QQNotInstalled: return "未安装手Q";
    case kits::QQApiInterface::ApiNotSupported: return "API接口不支持";
    case kits::QQApiInterface::MessageTypeInvalid:
    case kits::QQApiInterface::MessageContentNull:
    case kits::QQApiInterface::MessageContentInvalid: return "发送参数错误";
    case kits::QQApiInterface::AppNotRegistered: return "App未注册";
    default: return {};
    }
}

void ShareViewController::handleSendResult(int code) {
    const std::string text = sendResultText(code);
    // Only a non-empty text raises an alert.
    if (!text.empty()) std::make_shared<ui::AlertView>("Error", text, nullptr, "取消")->show();
}

ShareViewController::ShareViewController() {
    setTitle("分享");
    navigationItem().setLeftBarButtonItem(BaseViewController::backItem([this] { backAction(); }));
}

ShareViewController::~ShareViewController() {
    // The table drops its pointers to this controller before it goes.
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

void ShareViewController::loadView() {
    // The bar is made opaque here, before the table fills the 548- or 460-point view.
    if (ui::NavigationController* navigation = navigationController()) navigation->navigationBar().setTranslucent(false);
    const double height = ui::Screen::mainScreen().isFourInch() ? 548 : 460;
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 320, height));
    container->setBackgroundColor(ui::Color::whiteColor());
    table_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, height), ui::TableView::Style::Grouped);
    table_->setBackgroundColor(kBackground);
    table_->setAlwaysBounceVertical(true);
    table_->setDataSource(this);
    table_->setDelegate(this);
    container->addSubview(table_);
    setView(container);
    // Seeds the text that the WeChat text composer opens with.
    lastText_ = shareText();
}

void ShareViewController::backAction() {
    fnd::NotificationCenter::defaultCenter().post("showrootnavbar");
    // With a bound phone, the points count is reset to 0 and reloaded from the server for that
    // phone.
    if (const auto phone = InstanceObject::bindPhoneString()) {
        WiFiPointsManager::sharedManager().setGetpointsNum(0);
        WiFiPointsManager::sharedManager().getPointsFromServer(*phone);
    }
    dismissViewControllerAnimated(true);
}

// Table.

int ShareViewController::numberOfSectionsInTableView(ui::TableView&) {
    // Section 2, SMS, exists only on a phone that can send text.
    return smsSectionShown() ? 3 : 2;
}

int ShareViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Section 1 has one row per social entry, three in all; mail and SMS have one row each.
    return section == 1 ? static_cast<int>(kSocialRows.size()) : 1;
}

std::string ShareViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section) {
    switch (section) {
    case 0: return "通过邮件(不参加送时长豆活动)";
    case 1: return "分享至社交好友(注册用户送时长豆)";
    default: return "通过短信(不参加送时长豆活动)";
    }
}

std::shared_ptr<ui::TableViewCell> ShareViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
    // Section 0 is mail, section 1 indexes the social rows, and any other section is SMS.
    const Row& row = indexPath.section == 0 ? kMailRow
                     : indexPath.section == 1 ? kSocialRows.at(static_cast<std::size_t>(indexPath.row))
                                              : kMessageRow;
    cell->imageView().setImage(ui::Image::named(row.image));
    cell->textLabel().setText(row.text);
    cell->textLabel().setTextAlignment(ui::TextAlignment::Left);
    return cell;
}

double ShareViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return 50;
}

void ShareViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        shareByMailRow();
    } else if (indexPath.section == 2) {
        shareByMessage();
    } else if (indexPath.row == 0) {
        shareBySina();
    } else if (indexPath.row == 1) {
        shareByQQ();
    } else {
        shareByWeiXin();
    }
}

// Mail and SMS.

void ShareViewController::shareByMailRow() {
    // The mailto address is only tested with canOpenURL and never opened; it checks that something
    // can handle mail before the composer runs its own check.
    const std::string address = "mailto:?subject=" + fnd::PercentEncoding::encode(kMailSubject) +
                                "&body=" + fnd::PercentEncoding::encode(shareText());
    if (!ui::Application::sharedApplication().canOpenURL(address)) {
        showAlert(kNoMailAccountText, "关闭");
        return;
    }
    shareByMail();
}

void ShareViewController::shareByMail() {
    // Both mail checks fail with the same alert text.
    if (!ui::MailComposeViewController::canSendMail()) {
        showAlert(kNoMailAccountText, "关闭");
        return;
    }
    auto composer = std::make_shared<ui::MailComposeViewController>();
    composer->setMailComposeDelegate(this);
    composer->setSubject(kMailSubject);
    composer->setMessageBody(shareText(), false);
    presentViewController(composer, true);
}

void ShareViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                   ui::MailComposeResult result, const std::string&) {
    // Only a sent mail is confirmed; a cancelled, saved or failed mail closes silently.
    if (result == ui::MailComposeResult::Sent) showAlert("已发送", "OK");
    // The delegate is cleared before the composer is dismissed without animation.
    controller.setMailComposeDelegate(nullptr);
    dismissViewControllerAnimated(false);
}

void ShareViewController::shareByMessage() {
    // Without SMS support, the tap does nothing.
    if (!ui::MessageComposeViewController::canSendText()) return;
    auto composer = std::make_shared<ui::MessageComposeViewController>();
    composer->setMessageComposeDelegate(this);
    composer->setBody(shareText());
    presentViewController(composer, true);
}

void ShareViewController::messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& controller,
                                                                         ui::MessageComposeResult result) {
    if (result == ui::MessageComposeResult::Sent) showAlert("已发送", "OK");
    controller.setMessageComposeDelegate(nullptr);
    dismissViewControllerAnimated(false);
}

// Weibo.

void ShareViewController::shareBySina() {
    kits::WeiboSDK::enableDebugMode(false);
    // The app key is registered on every tap, before the installed check.
    kits::WeiboSDK::registerApp(setting("kits.weibo.appKey"));
    if (!kits::WeiboSDK::isWeiboAppInstalled()) {
        // Without the Weibo app, the in-app composer is pushed instead of an SDK request.
        pushComposer(KYShareViewController::Weibo, "分享到新浪微博");
        return;
    }
    kits::WBSendMessageToWeiboRequest request;
    request.text = shareText();
    // userInfo is a fixed dictionary sent unchanged with every request.
    request.userInfo = fnd::Value::dictionary(
        {{"ShareMessageFrom", "SendMessageToWeiboViewController"},
         {"Other_Info_1", 123},
         {"Other_Info_2", fnd::Value::array({"obj1", "obj2"})},
         {"Other_Info_3", fnd::Value::dictionary({{"key1", "obj1"}, {"key2", "obj2"}})}});
    kits::WeiboSDK::sendRequest(request);
}

void ShareViewController::pushComposer(int shareType, const std::string& title) {
    // Used both by Weibo when its app is missing and by the third QQ sheet option; the composer
    // gets the share text and a service type.
    auto composer = std::make_shared<KYShareViewController>();
    composer->setShareType(shareType);
    composer->setShareText(shareText());
    composer->setTitle(title);
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(composer, true);
}

// QQ.

void ShareViewController::shareByQQ() {
    // Without QQ installed, an alert appears instead of the sheet.
    if (!kits::QQApiInterface::isQQInstalled()) {
        showAlert("您还尚未安装手机版qq，请先去appstore下载安装吧！");
        return;
    }
    showShareActionSheet();
}

void ShareViewController::showShareActionSheet() {
    ui::ActionSheetDelegate* listener = this;
    auto sheet = std::make_shared<ui::ActionSheet>("", listener, "取消", "", std::vector<std::string>{"QQ好友", "QQ空间", "腾讯微博"});
    sheet->setTag(kQQSheetTag);
    sheet->setActionSheetStyle(ui::ActionSheet::Style::BlackTranslucent);
    // Without a key window, the sheet is not shown.
    if (ui::Window* key = ui::Application::sharedApplication().keyWindow()) sheet->showInView(*key);
}

void ShareViewController::shareToQQFriend() {
    if (!kits::QQApiInterface::isQQSupportApi()) {
        showAlert("您的当前qq版本过低");
        return;
    }
    // The scene is set just before each send: 0 before a QQ chat send, 1 before a QZone send.
    sdkCall::getinstance().setScene(0);
    // The SDK's result code becomes an alert only for the listed failures.
    handleSendResult(kits::QQApiInterface::sendReq({shareText()}));
}

void ShareViewController::shareToQZone() {
    sdkCall::getinstance().setScene(1);
    handleSendResult(kits::QQApiInterface::SendReqToQZone({shareLink(), kNewsTitle, shareText()}));
}

// WeChat.

void ShareViewController::shareByWeiXin() {
    ui::ActionSheetDelegate* listener = this;
    auto sheet = std::make_shared<ui::ActionSheet>("", listener, "取消", "", std::vector<std::string>{"微信好友", "微信朋友圈"});
    sheet->setTag(kWeChatSheetTag);
    sheet->setActionSheetStyle(ui::ActionSheet::Style::BlackTranslucent);
    if (ui::Window* key = ui::Application::sharedApplication().keyWindow()) sheet->showInView(*key);
}

void ShareViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) {
    // Cancel becomes -1, and other buttons count from 0 starting at the first other button. For
    // example, with a first-other index of 1, button 3 gives choice 2, the third option.
    const int choice = buttonIndex == actionSheet.cancelButtonIndex() ? -1 : buttonIndex - actionSheet.firstOtherButtonIndex();
    if (actionSheet.tag() == kQQSheetTag) {
        switch (choice) {
        case 0: shareToQQFriend(); break;
        case 1: shareToQZone(); break;
        case 2: pushComposer(KYShareViewController::TencentMicroblog, "分享到腾讯微博"); break;
        default: break;
        }
    } else if (actionSheet.tag() == kWeChatSheetTag) {
        // The WeChat app id is registered even when the sheet was cancelled, because registration
        // comes before the cancel check.
        kits::WXApi::registerApp(setting("kits.wechat.appId"));
        if (choice < 0) return;
        // The delegate is told 0 for a chat or 1 for moments before the composer opens.
        if (delegate_) delegate_->changeScene(choice == 0 ? 0 : 1);
        sendTextContent();
    }
}

void ShareViewController::sendTextContent() {
    auto composer = std::make_shared<TextViewController>();
    // The composer reports back through onCompleteText or onCancelText.
    composer->setM_delegate(this);
    composer->setM_nsLastText(lastText_);
    if (ui::NavigationController* navigation = navigationController()) navigation->pushViewController(composer, true);
}

void ShareViewController::onCancelText() {
    // Cancelling pops the text composer.
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ShareViewController::onCompleteText(const std::string& text) {
    // The text is kept so the next composer opens with it, and the delegate then sends it.
    lastText_ = text;
    if (delegate_) delegate_->sendTextContent(text);
}
