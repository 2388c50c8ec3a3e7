#include "ShareResultHandler.h"

#include "AlertView.h"
#include "NotificationCenter.h"
#include "QQApiInterface.h"
#include "ShareRewards.h"
#include "TencentOAuth.h"
#include "sdkCall.h"

namespace {

void showAlert(const std::string& message) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show();
}

}  // namespace

ShareResultHandler::ShareResultHandler() {
    fnd::NotificationCenter::defaultCenter().addObserver(this, "shareSuccess", nullptr,
                                                         [this](const fnd::Notification&) { sharedSuccess(); });
}

ShareResultHandler::~ShareResultHandler() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

bool ShareResultHandler::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    return kits::WXApi::handleOpenURL(url, sourceApplication, this) ||
           kits::WeiboSDK::handleOpenURL(url, sourceApplication, this) ||
           kits::TencentOAuth::HandleOpenURL(url, sourceApplication) ||
           kits::QQApiInterface::handleOpenURL(url, sourceApplication, &sdkCall::getinstance());
}

void ShareResultHandler::changeScene(int scene) {
    scene_ = scene;
}

void ShareResultHandler::sendTextContent(const std::string& text) {
    kits::SendMessageToWXReq request;
    request.bText = true;
    request.text = text;
    request.scene = scene_;
    if (!kits::WXApi::sendReq(request)) showAlert("请先安装微信客户端");
}

void ShareResultHandler::sharedSuccess() {
    showAlert("内容已分享！");
}

void ShareResultHandler::onResp(const kits::WXBaseResp& resp) {
    if (resp.kind != kits::WXBaseResp::Kind::SendMessage || resp.errCode != 0) return;
    ShareRewards::report(scene_ != 0 ? ShareRewards::WeChatMoments : ShareRewards::WeChatChat);
}

void ShareResultHandler::didReceiveWeiboResponse(const kits::WBBaseResponse& response) {
    switch (response.kind) {
    case kits::WBBaseResponse::Kind::SendMessage:
        if (response.statusCode == 0) ShareRewards::report(ShareRewards::Weibo);
        break;
    case kits::WBBaseResponse::Kind::Authorize:
        // The token stays out of sight: the alert names the status and the user only.
        showAlert("响应状态: " + std::to_string(response.statusCode) + "\nresponse.userId: " + response.userId);
        break;
    case kits::WBBaseResponse::Kind::Other: break;
    }
}
