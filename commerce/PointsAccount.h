#pragma once

#include "Value.h"

#include <optional>
#include <string>

// What the points screens and the activity pages store of the points account: the balance in the
// user defaults ("lastPoints" while a phone is bound, "cuidpoints" for a device without one). The
// bound phone itself is kept by LoginAccountUtil.
class PointsAccount {
public:
    static constexpr const char* kBoundBalanceKey = "lastPoints";
    static constexpr const char* kDeviceBalanceKey = "cuidpoints";

    PointsAccount() = delete;

    // The balance key for a device with or without a bound phone.
    static const char* balanceKey(bool phoneBound);
    // The stored balance under the key of the device as it is now (bound phone or not), if any.
    static std::optional<long> storedBalance();
    // Stores `points` under `key`, writes the defaults and posts "refreashPoints".
    static void storeBalance(const std::string& key, const fnd::Value& points);
};
