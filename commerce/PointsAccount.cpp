/*
 * Keeps the points balance in the user defaults under one of two keys, chosen by whether a phone
 * is bound; storing writes the defaults and posts "refreashPoints" so the points screen redraws.
 */
#include "PointsAccount.h"

#include "InstanceObject.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

const char* PointsAccount::balanceKey(bool phoneBound) {
    return phoneBound ? kBoundBalanceKey : kDeviceBalanceKey;
}

std::optional<long> PointsAccount::storedBalance() {
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    // The key follows the binding state at call time.
    const char* key = balanceKey(InstanceObject::bindPhoneString().has_value());
    if (!defaults.hasKey(key)) return std::nullopt;
    return defaults.integerForKey(key);
}

void PointsAccount::storeBalance(const std::string& key, const fnd::Value& points) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject(key, points);
    std::string error;
    // A failed write is only logged; the notification is posted either way.
    if (!defaults.synchronize(&error)) fnd::Log::warning("points account: the balance was not written: " + error);
    fnd::NotificationCenter::defaultCenter().post("refreashPoints");
}
