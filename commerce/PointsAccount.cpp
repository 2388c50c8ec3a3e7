#include "PointsAccount.h"

#include "InstanceObject.h"
#include "KeyedArchive.h"
#include "Log.h"
#include "LoginAccountUtil.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

bool PointsAccount::bindPhone(const std::string& phone) {
    fnd::Value record = LoginAccountUtil::GetLoginConfig().value_or(fnd::Value::dictionary());
    record.set("bindphone", phone);
    std::string error;
    if (!fnd::KeyedArchive::archiveRootObject(record, LoginAccountUtil::GetLoginFileName(), &error)) {
        fnd::Log::warning("points account: the bound phone was not stored: " + error);
        return false;
    }
    LoginAccountUtil::updateLoginConfigDic();
    return true;
}

const char* PointsAccount::balanceKey(bool phoneBound) {
    return phoneBound ? kBoundBalanceKey : kDeviceBalanceKey;
}

std::optional<long> PointsAccount::storedBalance() {
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    const char* key = balanceKey(InstanceObject::bindPhoneString().has_value());
    if (!defaults.hasKey(key)) return std::nullopt;
    return defaults.integerForKey(key);
}

void PointsAccount::storeBalance(const std::string& key, const fnd::Value& points) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject(key, points);
    std::string error;
    if (!defaults.synchronize(&error)) fnd::Log::warning("points account: the balance was not written: " + error);
    fnd::NotificationCenter::defaultCenter().post("refreashPoints");
}
