#pragma once

#include <string>
#include <utility>

// The phone book's version facts.
class BriscaPhoneBookInfo {
public:
    const std::string& version() const { return version_; }
    void setVersion(std::string value) { version_ = std::move(value); }
    const std::string& fullFilePath() const { return fullFilePath_; }
    void setFullFilePath(std::string value) { fullFilePath_ = std::move(value); }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string value) { fileName_ = std::move(value); }
    // Seconds since 1970.
    long lastUpdateTime() const { return lastUpdateTime_; }
    void setLastUpdateTime(long value) { lastUpdateTime_ = value; }

private:
    std::string version_;
    std::string fullFilePath_;
    std::string fileName_;
    long lastUpdateTime_ = 0;
};
