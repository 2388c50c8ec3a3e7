// The dial button: log off, refuse the input with a toast, or store the account and start a login
// at the operator's hotspot or at a partner hotspot abroad.

#include "ZentravoViewController.h"

#include "AccountConfigUtil.h"
#include "DelayedPerform.h"
#include "InstanceObject.h"
#include "Log.h"
#include "RoamingManager.h"
#include "Settings.h"
#include "VelantraWifi.h"

void ZentravoViewController::DailClicked() {
    fnd::DelayedPerform::cancelPreviousPerformRequests(this, "closeStatusLabel");
    fnd::DelayedPerform::cancelPreviousPerformRequests(this, "popStatusLabel");
    if (wifi_->connected()) {
        wifi_->doLogoutAsyn();
        return;
    }
    RoamingManager& roaming = RoamingManager::shardInstance();
    if (roaming.connected()) {
        roaming.logoff();
        return;
    }
    accountTextField_->resignFirstResponder();
    passwordTextField_->resignFirstResponder();
    const std::string account = accountTextField_->text();
    const std::string password = passwordTextField_->text();
    if (account.empty()) {
        showToast("请输入您的登录帐号");
        return;
    }
    if (!userLocation_ || userLocation_->empty()) {
        showToast("请选择您帐号的开户地");
        return;
    }
    if (password.empty()) {
        showToast("请输入登录密码");
        return;
    }
    if (AccountConfigUtil::isweakPassward(password, account)) {
        showToast("很抱歉，您当前所用的密码较弱或帐号密码包含了中文字符，请致电" +
                  fnd::Settings::shared().stringOr("operator.hotline", "") + "重置密码");
        return;
    }

    const fnd::Value record = fnd::Value::dictionary(
        {{"CFG_UserName", account}, {"CFG_City", *userLocation_}, {"CFG_Password", password}});
    const bool listed = AccountConfigUtil::storeAccount(record, -1, "connection screen: the account");
    if (!listed) fnd::Log::warning("connection screen: the account list could not be written");
    const bool madeCurrent = AccountConfigUtil::SaveCurrentAccount(record);
    accountNotKept_ = !listed || !madeCurrent;

    const auto current = AccountConfigUtil::GetConfig();
    const std::string userName =
        current ? AccountConfigUtil::GetUsernamePlusDomain(*current).value_or(std::string()) : std::string();
    const std::string secret =
        current ? AccountConfigUtil::GetPasswordFromConfig(*current).value_or(std::string()) : std::string();
    if (wifi_->isApConnected()) {
        wifi_->loginAsyn(userName, secret);
        return;
    }
    if (InstanceObject::RoamingDisableInt() != 0 && roaming.currentSSIDisRoaming()) {
        const bool loggedIn = roaming.Login(roaming.GetCurrentSSID().value_or(std::string()), userName, secret);
        switchConnectButton(!loggedIn);
        if (!loggedIn) showAlert("登录失败");
    }
}

