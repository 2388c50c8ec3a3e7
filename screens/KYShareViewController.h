#pragma once

#include "ActionSheetDelegate.h"
#include "BaseViewController.h"
#include "TencentOAuth.h"
#include "TextViewDelegate.h"
#include "WBEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
class ProgressHUD;
class TextView;
}
namespace fnd {
struct Notification;
}

// The compose-and-send screen: binds a social account and posts the share text to it without
// leaving the application. Type 1 posts to the microblog service through the microblog web kit
// (when the Weibo client is missing), 2 to QQ Zone and 3 to the Tencent microblog through the QQ
// glue's sign-in object. The text is limited to 140 units (two ASCII characters or blanks count
// one, any other character one). A post that succeeds is rewarded once: channel 3 (microblog), 4
// (Tencent microblog) or 5 (QQ Zone).
class KYShareViewController : public BaseViewController,
                              private ui::TextViewDelegate,
                              private ui::ActionSheetDelegate,
                              private kits::WBEngineDelegate,
                              private kits::TencentApiCallback {
public:
    enum ShareType : int { Weibo = 1, QQZone = 2, TencentMicroblog = 3 };
    static constexpr int kLimit = 140;
    static constexpr int kPostSheetTag = 2000;
    // The QQ permissions asked for, in order.
    static const std::vector<std::string>& permissions();

    KYShareViewController();
    ~KYShareViewController() override;
    std::string className() const override { return "KYShareViewController"; }

    int shareType() const { return shareType_; }
    void setShareType(int type) { shareType_ = type; }
    const std::optional<std::string>& shareText() const { return shareText_; }
    void setShareText(std::optional<std::string> text) { shareText_ = std::move(text); }
    kits::WBEngine* weiBoEngine() const { return weiBoEngine_.get(); }

    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<ui::Button>& bindBtn() const { return bindBtn_; }
    bool isShareEnabled() const;

    // The counting rule over the text's UTF-16 units.
    static int wordCount(const std::string& text);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void backAction() override;

    void refreshView();
    void doBindOrNot();
    void shareBtnItemClicked();
    void sendQQzone();
    void sendTencentWeibo();
    void popShareView();

private:
    bool isQQSignedIn();
    void createEngineIfNeeded();
    void hideKeyboard();
    void showOverlay(const std::string& label);
    void removeOverlay();
    void startQQPost(bool tencentMicroblog);
    void setBound(bool bound);

    void loginSuccessed();
    void loginFailed();
    void dologoutSuccessed();
    void addShareReponse(const fnd::Notification& notification);
    void oauthDidSuccess();

    void textViewDidChange(ui::TextView& textView) override;
    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;

    void engineDidLogIn(kits::WBEngine& engine) override;
    void engineDidFailToLogIn(kits::WBEngine& engine, const kits::WBError& error) override;
    void engineDidLogOut(kits::WBEngine& engine) override;
    void engineAuthorizeExpired(kits::WBEngine& engine) override;
    void engineAlreadyLoggedIn(kits::WBEngine& engine) override;
    void engineDidSucceedToSendWeibo(kits::WBEngine& engine, const fnd::Value& result) override;
    void engineDidFailToSendWeibo(kits::WBEngine& engine, const kits::WBError& error) override;
    void cgiRequestDidFinish(const kits::TencentAPIResponse& response) override;

    int shareType_ = 0;
    std::optional<std::string> shareText_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<ui::Button> bindBtn_;
    std::shared_ptr<ui::Button> shareButton_;
    std::shared_ptr<ui::BarButtonItem> shareItem_;
    std::unique_ptr<kits::WBEngine> weiBoEngine_;
    std::shared_ptr<ui::ProgressHUD> progresshud_;
};
