#pragma once

#include "BRQObject.h"

#include <string>
#include <utility>
#include <vector>

// What the module updater knows of one module: its local and remote versions, where its package
// is and the checksum the downloaded file must have.
class BRQModuleInfo : public BRQObject {
public:
    const std::string& moduleName() const { return moduleName_; }
    void setModuleName(std::string value) { moduleName_ = std::move(value); }
    const std::string& localVersion() const { return localVersion_; }
    void setLocalVersion(std::string value) { localVersion_ = std::move(value); }
    const std::string& remoteVersion() const { return remoteVersion_; }
    void setRemoteVersion(std::string value) { remoteVersion_ = std::move(value); }
    const std::string& packageDURL() const { return packageDURL_; }
    void setPackageDURL(std::string value) { packageDURL_ = std::move(value); }
    const std::string& patchWay() const { return patchWay_; }
    void setPatchWay(std::string value) { patchWay_ = std::move(value); }
    const std::string& phonebookCheckSum() const { return phonebookCheckSum_; }
    void setPhonebookCheckSum(std::string value) { phonebookCheckSum_ = std::move(value); }
    const std::string& hotspotCheckSum() const { return hotspotCheckSum_; }
    void setHotspotCheckSum(std::string value) { hotspotCheckSum_ = std::move(value); }
    const std::vector<std::string>& dependentModules() const { return dependentModules_; }
    void setDependentModules(std::vector<std::string> value) { dependentModules_ = std::move(value); }
    bool needRestart() const { return needRestart_; }
    void setNeedRestart(bool value) { needRestart_ = value; }
    bool hasNewVersion() const { return hasNewVersion_; }
    void setHasNewVersion(bool value) { hasNewVersion_ = value; }

private:
    std::string moduleName_;
    std::string localVersion_;
    std::string remoteVersion_;
    std::string packageDURL_;        // the package address
    std::string patchWay_;
    std::string phonebookCheckSum_;  // expected MD5 of the downloaded phone book, hexadecimal
    std::string hotspotCheckSum_;
    std::vector<std::string> dependentModules_;
    bool needRestart_ = false;
    bool hasNewVersion_ = false;
};
