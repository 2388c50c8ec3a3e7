#pragma once

#include <memory>
#include <mutex>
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
    // "CFBundleShortVersionString", "CFBundleName"); empty when missing. The file is read once per
    // bundle location (a readable one; an unreadable file is tried again on the next call).
    std::string infoString(const std::string& key) const;

private:
    explicit Bundle(std::string path);
    std::string path_;
    mutable std::mutex infoMutex_;
    mutable std::shared_ptr<const Value> info_;  // Info.plist of path_, once read
};

}  // namespace fnd
