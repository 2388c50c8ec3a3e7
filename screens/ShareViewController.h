#pragma once

#include "ActionSheetDelegate.h"
#include "MailComposeViewControllerDelegate.h"
#include "MessageComposeViewControllerDelegate.h"
#include "TableView.h"
#include "TableViewDataSource.h"
#include "TableViewDelegate.h"
#include "TextViewControllerDelegate.h"
#include "ViewController.h"

#include <memory>
#include <string>

class ShareViewControllerDelegate;

// The share screen "分享": recommends the application by mail, by SMS (when the device can send
// text) or through Weibo, QQ (friend, Zone, Tencent microblog) and WeChat (friend, moments). The
// social channels hand the share text to the social app's kit; the app's answer reaches the
// application (the application delegate, the QQ glue or the compose-and-send screen), which earns
// the reward. WeChat texts go through a composer and the delegate, which sends them.
class ShareViewController : public ui::ViewController,
                            public TextViewControllerDelegate,
                            private ui::TableViewDataSource,
                            private ui::TableViewDelegate,
                            private ui::ActionSheetDelegate,
                            private ui::MailComposeViewControllerDelegate,
                            private ui::MessageComposeViewControllerDelegate {
public:
    static constexpr int kQQSheetTag = 1000;
    static constexpr int kWeChatSheetTag = 1001;
    static constexpr const char* kMailSubject = "我在用SkarventWiFi客户端,你也快来试试吧";
    static constexpr const char* kNewsTitle = "SkarventWiFi";

    // The share link (deployment setting "share.linkUrl") and the text that carries it.
    static std::string shareLink();
    static std::string shareText();
    // The alert text of a QQ send result; empty when there is nothing to say.
    static std::string sendResultText(int code);
    // Shows the alert of a QQ send result (titled "Error"), if any.
    static void handleSendResult(int code);

    ShareViewController();
    ~ShareViewController() override;
    std::string className() const override { return "ShareViewController"; }

    // Not owned; in the application, the application delegate.
    ShareViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ShareViewControllerDelegate* delegate) { delegate_ = delegate; }
    const std::string& m_nsLastText() const { return lastText_; }
    void setM_nsLastText(std::string text) { lastText_ = std::move(text); }
    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }

    void loadView() override;
    void backAction();

    void shareBySina();
    void shareByQQ();
    void showShareActionSheet();
    void shareByWeiXin();
    void shareByMessage();
    void shareByMail();
    void sendTextContent();

    void onCancelText() override;
    void onCompleteText(const std::string& text) override;

private:
    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::string tableViewTitleForHeaderInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                                  const std::string& error) override;
    void messageComposeViewControllerDidFinishWithResult(ui::MessageComposeViewController& controller,
                                                         ui::MessageComposeResult result) override;

    void shareToQQFriend();
    void shareToQZone();
    void shareByMailRow();
    void pushComposer(int shareType, const std::string& title);

    ShareViewControllerDelegate* delegate_ = nullptr;
    std::string lastText_;
    std::shared_ptr<ui::TableView> table_;
};
