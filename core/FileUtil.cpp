#include "FileUtil.h"

#include "StoredArchive.h"

#include "Paths.h"

namespace {

constexpr const char* kStore = "records";

std::optional<fnd::Value> readRoot(const std::string& path, fnd::Value::Type type) {
    return StoredArchive::read(path, type, kStore);
}

bool writeRoot(const fnd::Value& root, const std::string& path) { return StoredArchive::write(root, path, kStore); }

}  // namespace

std::string FileUtil::GetLastTransationPath() { return fnd::Paths::documentPath("lastTransation.data"); }

std::string FileUtil::GetRenewTransationPath() { return fnd::Paths::documentPath("rennewTransation.data"); }

std::string FileUtil::getTrustListPath() { return fnd::Paths::documentPath("trust.plist"); }

std::optional<fnd::Value> FileUtil::GetLastTransationConfig() {
    return readRoot(GetLastTransationPath(), fnd::Value::Type::Dictionary);
}

StoredArchive::Found FileUtil::readLastTransation() {
    return StoredArchive::find(GetLastTransationPath(), fnd::Value::Type::Dictionary, kStore);
}

std::optional<fnd::Value> FileUtil::GetRenewTransationConfig() {
    return readRoot(GetRenewTransationPath(), fnd::Value::Type::Dictionary);
}

bool FileUtil::saveLastTransationConfig(const fnd::Value& record) { return writeRoot(record, GetLastTransationPath()); }

bool FileUtil::saveRenewTransationConfig(const fnd::Value& record) { return writeRoot(record, GetRenewTransationPath()); }

std::optional<fnd::Value> FileUtil::getTrustConfig() { return readRoot(getTrustListPath(), fnd::Value::Type::Array); }

bool FileUtil::saveTrustList(const fnd::Value& names) { return writeRoot(names, getTrustListPath()); }

bool FileUtil::belongToTrustList(std::string_view userName) {
    const std::optional<fnd::Value> list = getTrustConfig();
    if (!list) return false;
    for (const fnd::Value& name : list->arrayItems()) {
        if (name.isString() && name.string() == userName) return true;
    }
    return false;
}

bool FileUtil::addToTrustList(const std::string& userName) {
    if (belongToTrustList(userName)) return true;
    fnd::Value list = getTrustConfig().value_or(fnd::Value::array());
    list.append(userName);
    return saveTrustList(list);
}
