#include "Bundle.h"

#include <cstdlib>

#include "FileManager.h"
#include "PropertyList.h"
#include "Value.h"

#ifndef TIVORO_DEFAULT_BUNDLE_DIR
#error "TIVORO_DEFAULT_BUNDLE_DIR must name the build's bundle folder"
#endif

namespace fnd {

namespace {

std::string& pathGivenBySetMainPath() {
    static std::string path;
    return path;
}

std::string mainPath() {
    if (const char* fromEnvironment = std::getenv("TIVOROWIFI_BUNDLE");
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    if (!pathGivenBySetMainPath().empty()) {
        return pathGivenBySetMainPath();
    }
    return TIVORO_DEFAULT_BUNDLE_DIR;
}

}  // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)) {}

Bundle& Bundle::main() {
    static Bundle bundle(mainPath());
    return bundle;
}

void Bundle::setMainPath(const std::string& path) {
    pathGivenBySetMainPath() = path;
    Bundle& bundle = main();
    std::lock_guard lock(bundle.infoMutex_);
    bundle.path_ = mainPath();
    bundle.info_.reset();
}

const std::string& Bundle::path() const { return path_; }

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    std::string path = path_ + "/" + name + (type.empty() ? "" : "." + type);
    if (!FileManager::exists(path) || FileManager::isDirectory(path)) {
        return std::nullopt;
    }
    return path;
}

std::string Bundle::infoString(const std::string& key) const {
    std::shared_ptr<const Value> info;
    {
        std::lock_guard lock(infoMutex_);
        if (!info_) {
            if (std::optional<Value> read = PropertyList::readFile(path_ + "/Info.plist")) {
                info_ = std::make_shared<const Value>(std::move(*read));
            }
        }
        info = info_;
    }
    if (!info) {
        return {};
    }
    return info->get(key).asString().value_or(std::string());
}

}  // namespace fnd
