#pragma once

#include <string>
#include <utility>

// One roaming hotspot as the facade hands it out: its phone-book facts and the signal strength
// the caller measured.
class BriscaHotspotInfo {
public:
    const std::string& ssid() const { return ssid_; }
    void setSsid(std::string value) { ssid_ = std::move(value); }
    // 0 (best) to 4.
    int priority() const { return priority_; }
    void setPriority(int value) { priority_ = value; }
    const std::string& operatorName() const { return operatorName_; }
    void setOperatorName(std::string value) { operatorName_ = std::move(value); }
    float rate() const { return rate_; }
    void setRate(float value) { rate_ = value; }
    // Signal strength in dBm.
    int rssi() const { return rssi_; }
    void setRssi(int value) { rssi_ = value; }
    const std::string& countryName() const { return countryName_; }
    void setCountryName(std::string value) { countryName_ = std::move(value); }
    const std::string& wepKey() const { return wepKey_; }
    void setWepKey(std::string value) { wepKey_ = std::move(value); }
    // 0 open, 1 802.1x, 2 WEP, 3 WPA, 4 WPA2, 5 other.
    int authType() const { return authType_; }
    void setAuthType(int value) { authType_ = value; }

private:
    std::string ssid_;
    int priority_ = 0;
    std::string operatorName_;
    float rate_ = 0.0f;
    int rssi_ = 0;
    std::string countryName_;
    std::string wepKey_;
    int authType_ = 0;
};
