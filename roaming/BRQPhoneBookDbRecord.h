#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One partner network of the phone book: a row of its "customer" table with both enciphered blocks
// read. A field the row does not give reads as empty text, an empty list or 0.
class BRQPhoneBookDbRecord {
public:
    int _id() const { return id_; }
    void set_id(int value) { id_ = value; }
    const std::string& ssid() const { return ssid_; }
    void setSsid(std::string value) { ssid_ = std::move(value); }
    const std::string& operatorName() const { return operatorName_; }
    void setOperatorName(std::string value) { operatorName_ = std::move(value); }
    const std::string& countryName() const { return countryName_; }
    void setCountryName(std::string value) { countryName_ = std::move(value); }
    int ccbSSID() const { return ccbSSID_; }
    void setCcbSSID(int value) { ccbSSID_ = value; }
    const std::string& userNamePrefix() const { return userNamePrefix_; }
    void setUserNamePrefix(std::string value) { userNamePrefix_ = std::move(value); }
    const std::string& userNameSuffix() const { return userNameSuffix_; }
    void setUserNameSuffix(std::string value) { userNameSuffix_ = std::move(value); }
    const std::string& userNameFormat() const { return userNameFormat_; }
    void setUserNameFormat(std::string value) { userNameFormat_ = std::move(value); }
    const std::string& wisprLoginParameters() const { return wisprLoginParameters_; }
    void setWisprLoginParameters(std::string value) { wisprLoginParameters_ = std::move(value); }
    const std::string& userAgent() const { return userAgent_; }
    void setUserAgent(std::string value) { userAgent_ = std::move(value); }
    const std::string& checkingPage() const { return checkingPage_; }
    void setCheckingPage(std::string value) { checkingPage_ = std::move(value); }
    const std::string& checkingPageContent() const { return checkingPageContent_; }
    void setCheckingPageContent(std::string value) { checkingPageContent_ = std::move(value); }
    const std::vector<std::string>& checkingPageArray() const { return checkingPageArray_; }
    void setCheckingPageArray(std::vector<std::string> value) { checkingPageArray_ = std::move(value); }
    const std::vector<std::string>& checkingPageContentArray() const { return checkingPageContentArray_; }
    void setCheckingPageContentArray(std::vector<std::string> value) { checkingPageContentArray_ = std::move(value); }
    const std::string& loginURLSubstr() const { return loginURLSubstr_; }
    void setLoginURLSubstr(std::string value) { loginURLSubstr_ = std::move(value); }
    int whiteListed() const { return whiteListed_; }
    void setWhiteListed(int value) { whiteListed_ = value; }
    const std::string& customizedProtocol() const { return customizedProtocol_; }
    void setCustomizedProtocol(std::string value) { customizedProtocol_ = std::move(value); }
    const std::string& simWebServer() const { return simWebServer_; }
    void setSimWebServer(std::string value) { simWebServer_ = std::move(value); }
    const std::string& fullName() const { return fullName_; }
    void setFullName(std::string value) { fullName_ = std::move(value); }
    int authType() const { return authType_; }
    void setAuthType(int value) { authType_ = value; }
    float retailRate() const { return retailRate_; }
    void setRetailRate(float value) { retailRate_ = value; }
    std::int32_t commercialTime() const { return commercialTime_; }
    void setCommercialTime(std::int32_t value) { commercialTime_ = value; }
    std::int32_t expiredTime() const { return expiredTime_; }
    void setExpiredTime(std::int32_t value) { expiredTime_ = value; }
    int roamingPriority() const { return roamingPriority_; }
    void setRoamingPriority(int value) { roamingPriority_ = value; }
    const std::string& wepKey() const { return wepKey_; }
    void setWepKey(std::string value) { wepKey_ = std::move(value); }

private:
    int id_ = 0;  // row identifier
    std::string ssid_;  // network name, or a regular expression over network names
    std::string operatorName_;  // partner operator name
    std::string countryName_;  // country or region name
    int ccbSSID_ = 0;  // the partner's customer identifier
    std::string userNamePrefix_;  // text put before the user name
    std::string userNameSuffix_;  // text put after the user name
    std::string userNameFormat_;  // user-name format
    std::string wisprLoginParameters_;  // login body template; its placeholders are "%@"
    std::string userAgent_;  // User-Agent for the partner's gateway
    std::string checkingPage_;  // address of the internet check page
    std::string checkingPageContent_;  // text the check page holds when the internet is reachable
    std::vector<std::string> checkingPageArray_;  // further check pages
    std::vector<std::string> checkingPageContentArray_;  // their texts, parallel to checkingPageArray
    std::string loginURLSubstr_;  // substrings of gateway login addresses, separated by "|"
    int whiteListed_ = 0;
    std::string customizedProtocol_;
    std::string simWebServer_;
    std::string fullName_;
    int authType_ = 0;  // security type: 0 open, 1 802.1x, 2 WEP, 3 WPA, 4 WPA2, 5 other
    float retailRate_ = 0.0f;
    std::int32_t commercialTime_ = 0;
    std::int32_t expiredTime_ = 0;
    int roamingPriority_ = 0;
    std::string wepKey_;
};
