#pragma once

#include <optional>
#include <string>
#include <utility>

// What a roaming login learnt about the hotspot: the gateway's login address found by the
// activation and the LocationName of the latest WISPr block read on the way. Both unset until the
// login sets them.
class BRQLoginCollectedInfo {
public:
    const std::optional<std::string>& loginUrl() const { return loginUrl_; }
    void setLoginUrl(std::optional<std::string> value) { loginUrl_ = std::move(value); }
    const std::optional<std::string>& locationName() const { return locationName_; }
    void setLocationName(std::optional<std::string> value) { locationName_ = std::move(value); }

private:
    std::optional<std::string> loginUrl_;
    std::optional<std::string> locationName_;
};
