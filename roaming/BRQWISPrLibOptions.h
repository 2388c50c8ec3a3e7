#pragma once

#include "BRQObject.h"

#include <string>
#include <utility>

// The roaming library's options, set through the facade's setOption forms.
class BRQWISPrLibOptions : public BRQObject {
public:
    // Stored but never consulted: the library always logs.
    bool isLogEnabled() const { return isLogEnabled_; }
    void setIsLogEnabled(bool value) { isLogEnabled_ = value; }
    const std::string& logFilePath() const { return logFilePath_; }
    void setLogFilePath(std::string value) { logFilePath_ = std::move(value); }
    // 0 debug, 1 info, 2 warn, 3 error.
    int logLevel() const { return logLevel_; }
    void setLogLevel(int value) { logLevel_ = value; }
    // Seconds a login may take in page fetches.
    int loginTimeout() const { return loginTimeout_; }
    void setLoginTimeout(int value) { loginTimeout_ = value; }
    const std::string& phoneBookFileName() const { return phoneBookFileName_; }
    void setPhoneBookFileName(std::string value) { phoneBookFileName_ = std::move(value); }
    const std::string& phoneBookFilePath() const { return phoneBookFilePath_; }
    void setPhoneBookFilePath(std::string value) { phoneBookFilePath_ = std::move(value); }
    const std::string& SDKFileName() const { return SDKFileName_; }
    void setSDKFileName(std::string value) { SDKFileName_ = std::move(value); }
    const std::string& SDKFilePath() const { return SDKFilePath_; }
    void setSDKFilePath(std::string value) { SDKFilePath_ = std::move(value); }
    const std::string& configFilePath() const { return configFilePath_; }
    void setConfigFilePath(std::string value) { configFilePath_ = std::move(value); }

private:
    bool isLogEnabled_ = true;
    std::string logFilePath_ = "roaming.log";
    int logLevel_ = 0;
    int loginTimeout_ = 60;
    std::string phoneBookFileName_ = "roaming.dat";
    std::string phoneBookFilePath_ = "roamingpb.dat";
    std::string SDKFileName_ = "roaming.dylib";
    std::string SDKFilePath_ = "roaming.dylib";
    std::string configFilePath_ = "roamingcfg.dat";
};
