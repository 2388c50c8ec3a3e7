#pragma once

#include "Value.h"

#include <optional>
#include <string>

namespace ui {

// A notification the application schedules for a later time (the phone's UILocalNotification).
class LocalNotification {
public:
    // Seconds since 1970 when it fires; none: it fires only when presented now.
    const std::optional<double>& fireDate() const { return fireDate_; }
    void setFireDate(std::optional<double> date) { fireDate_ = date; }
    const std::string& alertBody() const { return alertBody_; }
    void setAlertBody(std::string body) { alertBody_ = std::move(body); }
    const std::string& alertAction() const { return alertAction_; }
    void setAlertAction(std::string action) { alertAction_ = std::move(action); }
    bool hasAction() const { return hasAction_; }
    void setHasAction(bool value) { hasAction_ = value; }
    const std::string& soundName() const { return soundName_; }
    void setSoundName(std::string name) { soundName_ = std::move(name); }
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int number) { badge_ = number; }
    const std::string& timeZone() const { return timeZone_; }
    void setTimeZone(std::string zone) { timeZone_ = std::move(zone); }
    const fnd::Value& userInfo() const { return userInfo_; }
    void setUserInfo(fnd::Value info) { userInfo_ = std::move(info); }

    friend bool operator==(const LocalNotification&, const LocalNotification&) = default;

private:
    std::optional<double> fireDate_;
    std::string alertBody_;
    std::string alertAction_;
    bool hasAction_ = true;
    std::string soundName_;
    int badge_ = 0;
    std::string timeZone_;
    fnd::Value userInfo_;
};

}  // namespace ui
