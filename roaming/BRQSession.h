#pragma once

#include "BRQObject.h"

#include <string>
#include <utility>

// The facts of the last successful roaming login that a later logoff needs, also after a restart.
class BRQSession : public BRQObject {
public:
    const std::string& ssid() const { return ssid_; }
    void setSsid(std::string value) { ssid_ = std::move(value); }
    const std::string& logoffUrl() const { return logoffUrl_; }
    void setLogoffUrl(std::string value) { logoffUrl_ = std::move(value); }
    const std::string& userAgent() const { return userAgent_; }
    void setUserAgent(std::string value) { userAgent_ = std::move(value); }
    // Seconds since 1970.
    double connectedTime() const { return connectedTime_; }
    void setConnectedTime(double value) { connectedTime_ = value; }
    const std::string& userName() const { return userName_; }
    void setUserName(std::string value) { userName_ = std::move(value); }
    // The session file keeps a place for a password; the library never stores one there, so a
    // session read back carries an empty text.
    const std::string& password() const { return password_; }
    void setPassword(std::string value) { password_ = std::move(value); }

private:
    std::string ssid_;          // SSID of the hotspot
    std::string logoffUrl_;     // logoff address from the gateway's login reply
    std::string userAgent_;     // User-Agent of the login; the logoff sends the same
    double connectedTime_ = 0;  // time of the login
    std::string userName_;      // login name
    std::string password_;
};
