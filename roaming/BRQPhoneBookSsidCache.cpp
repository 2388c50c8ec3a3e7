#include "BRQPhoneBookSsidCache.h"

#include "BRQLog.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Value.h"

#include <cstdint>

namespace {

constexpr const char* kFileName = "roamingpb-ssids.plist";

fnd::Value timeValue(const timespec& time) {
    return fnd::Value::array({fnd::Value(static_cast<std::int64_t>(time.tv_sec)),
                              fnd::Value(static_cast<std::int64_t>(time.tv_nsec))});
}

std::optional<timespec> timeOf(const fnd::Value& value) {
    const std::optional<std::int64_t> seconds = value.at(0).asInteger();
    const std::optional<std::int64_t> nanoseconds = value.at(1).asInteger();
    if (value.size() != 2 || !seconds || !nanoseconds) return std::nullopt;
    timespec time{};
    time.tv_sec = static_cast<time_t>(*seconds);
    time.tv_nsec = static_cast<long>(*nanoseconds);
    return time;
}

// Device and inode numbers are unsigned; the list keeps their bits in its signed integers.
fnd::Value integer(std::uint64_t number) { return fnd::Value(static_cast<std::int64_t>(number)); }

// The identity kept in `stored`, or nothing when a part is missing.
std::optional<fnd::FileIdentity> identityOf(const fnd::Value& stored) {
    const std::optional<std::string> path = stored.get("path").asString();
    const std::optional<std::int64_t> device = stored.get("device").asInteger();
    const std::optional<std::int64_t> inode = stored.get("inode").asInteger();
    const std::optional<std::int64_t> size = stored.get("size").asInteger();
    const std::optional<timespec> modified = timeOf(stored.get("modified"));
    const std::optional<timespec> changed = timeOf(stored.get("changed"));
    if (!path || !device || !inode || !size || !modified || !changed) return std::nullopt;
    fnd::FileIdentity identity;
    identity.path = *path;
    identity.device = static_cast<dev_t>(*device);
    identity.inode = static_cast<ino_t>(*inode);
    identity.size = static_cast<off_t>(*size);
    identity.modified = *modified;
    identity.changed = *changed;
    return identity;
}

}  // namespace

BRQPhoneBookSsidCache::BRQPhoneBookSsidCache() : BRQPhoneBookSsidCache(fnd::Paths::caches() + "/" + kFileName) {}

BRQPhoneBookSsidCache::BRQPhoneBookSsidCache(std::string path) : path_(std::move(path)) {}

std::optional<std::vector<std::string>> BRQPhoneBookSsidCache::load(const fnd::FileIdentity& file) const {
    const std::optional<fnd::Value> stored = fnd::PropertyList::readFile(path_);
    if (!stored || !stored->isDictionary()) return std::nullopt;
    const std::optional<fnd::FileIdentity> identity = identityOf(*stored);
    const std::optional<timespec> readAt = timeOf(stored->get("readAt"));
    if (!identity || !readAt || !(*identity == file) || !file.changedBefore(*readAt)) return std::nullopt;
    const fnd::Value& list = stored->get("ssids");
    if (!list.isArray()) return std::nullopt;
    std::vector<std::string> ssids;
    ssids.reserve(list.size());
    for (const fnd::Value& ssid : list.arrayItems()) {
        if (!ssid.isString()) return std::nullopt;
        ssids.push_back(ssid.string());
    }
    return ssids;
}

void BRQPhoneBookSsidCache::store(const fnd::FileIdentity& file, const timespec& readAt,
                                  const std::vector<std::string>& ssids) const {
    fnd::Value list = fnd::Value::array();
    for (const std::string& ssid : ssids) list.append(fnd::Value(ssid));
    const fnd::Value stored = fnd::Value::dictionary({{"path", fnd::Value(file.path)},
                                                      {"device", integer(file.device)},
                                                      {"inode", integer(file.inode)},
                                                      {"size", fnd::Value(static_cast<std::int64_t>(file.size))},
                                                      {"modified", timeValue(file.modified)},
                                                      {"changed", timeValue(file.changed)},
                                                      {"readAt", timeValue(readAt)},
                                                      {"ssids", std::move(list)}});
    std::string error;
    const std::optional<std::string> bytes = fnd::PropertyList::serialize(stored, fnd::PropertyList::Format::Binary, &error);
    if (!bytes || !fnd::FileManager::writeCacheAtomically(path_, *bytes, &error))
        BRQ_LOG_ERROR("the SSID list was not kept in %s: %s", path_.c_str(), error.c_str());
}
