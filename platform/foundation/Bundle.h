#pragma once

#include <optional>
#include <string>

namespace fnd {

class Value;

// The application bundle: a folder of resources. Its location is $TIVOROWIFI_BUNDLE, else the one
// given with setMainPath(), else the build's bundle folder.
class Bundle {
public:
    static Bundle& main();
    static void setMainPath(const std::string& path);

    const std::string& path() const;
    // Full path of resource `name`.`type` (type may be empty), or nothing when it does not exist.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;
    // A value of Info.plist ("CFBundleIdentifier", "CFBundleVersion",
    // "CFBundleShortVersionString", "CFBundleName"); empty when missing.
    std::string infoString(const std::string& key) const;

private:
    explicit Bundle(std::string path);
    std::string path_;
};

}  // namespace fnd
