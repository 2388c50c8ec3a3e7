/*
 * Routes the QQ kits' callbacks into notifications posted by the one shared glue, and turns a QQ
 * send that the QQ app reports as done into a share reward. The constructor makes the sign-in
 * object with the glue as its delegate, so the callbacks below arrive on the instance from
 * getinstance. Each interface answer is wrapped under "kResponse" and posted under the name its
 * interface has in the table.
 */
#include "sdkCall.h"

#include "AlertView.h"
#include "NotificationCenter.h"
#include "Settings.h"
#include "ShareRewards.h"

#include <array>
#include <utility>

namespace {

// Maps each interface of the sign-in kit to the name its answer is posted under; notificationName
// searches it from the front.
constexpr std::array<std::pair<kits::TencentApi, const char*>, 15> kAnswerNotifications = {{
    {kits::TencentApi::GetUserInfo, "getUserInfoResponse"},
    {kits::TencentApi::GetList, "getListResponse"},
    {kits::TencentApi::GetListPhoto, "getListPhotoResponse"},
    {kits::TencentApi::CheckPageFans, "kCheckPageFansResponse"},
    {kits::TencentApi::AddShare, "addShareResponse"},
    {kits::TencentApi::AddAlbum, "kAddAlbumResponse"},
    {kits::TencentApi::UploadPic, "uploadPicResponse"},
    {kits::TencentApi::AddOneBlog, "kAddOneBlogResponse"},
    {kits::TencentApi::AddTopic, "addTopicResponse"},
    {kits::TencentApi::SetUserHeadPic, "kSetUserHeadPicResponse"},
    {kits::TencentApi::GetVipInfo, "kGetVipInfoResponse"},
    {kits::TencentApi::GetVipRichInfo, "kGetVipRichInfoResponse"},
    {kits::TencentApi::MatchNickTips, "kMatchNickTipsResponse"},
    {kits::TencentApi::GetIntimateFriends, "kGetIntimateFriendResponse"},
    {kits::TencentApi::SendStory, "kSendStoryResponse"},
}};

}  // namespace

sdkCall& sdkCall::getinstance() {
    static sdkCall glue;
    return glue;
}

sdkCall::sdkCall()
    : oauth_(std::make_unique<kits::TencentOAuth>(fnd::Settings::shared().stringOr("kits.qq.appId", ""), this)) {}

sdkCall::~sdkCall() {
    // Cleared here because the owned sign-in object is destroyed only after this body runs, so it
    // keeps no pointer to the glue while it goes.
    oauth_->setDelegate(nullptr);
}

void sdkCall::Logout() {
    oauth_->logout(this);
}

void sdkCall::showInvalidTokenOrOpenIDMessage() {
    std::make_shared<ui::AlertView>("提示", "可能授权已过期，请重新获取", nullptr, "OK")->show();
}

const char* sdkCall::notificationName(kits::TencentApi api) {
    for (const auto& [kind, name] : kAnswerNotifications) {
        if (kind == api) return name;
    }
    // An interface missing from the table gets an empty name.
    return "";
}

void sdkCall::post(const char* name, fnd::Value userInfo) {
    fnd::NotificationCenter::defaultCenter().post(name, this, std::move(userInfo));
}

void sdkCall::tencentDidLogin() {
    post("loginSuccessed");
}

void sdkCall::tencentDidNotLogin(bool) {
    post("loginFailed");
}

void sdkCall::tencentDidNotNetWork() {
    post("loginFailed");
}

void sdkCall::tencentDidLogout() {
    post("logoutSuccessed");
}

void sdkCall::apiResponse(kits::TencentApi api, const kits::TencentAPIResponse& response) {
    const fnd::Value answer = fnd::Value::dictionary({{"retCode", response.retCode},
                                                      {"detailRetCode", response.detailRetCode},
                                                      {"errorMsg", response.errorMsg},
                                                      {"jsonResponse", response.jsonResponse}});
    // For example, an AddShare answer posts "addShareResponse" with userInfo {kResponse: {retCode,
    // detailRetCode, errorMsg, jsonResponse}}.
    post(notificationName(api), fnd::Value::dictionary({{"kResponse", answer}}));
}

void sdkCall::onResp(const kits::QQBaseResp& resp) {
    // Only a response of type 2 whose result is "0" earns a reward; scene 0 counts as a friend
    // share, and any other scene counts as QQ Zone.
    if (resp.type != 2 || resp.result != "0") return;
    ShareRewards::report(scene_ == 0 ? ShareRewards::QQFriend : ShareRewards::QQZone);
}
