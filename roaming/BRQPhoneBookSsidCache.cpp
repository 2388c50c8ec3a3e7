#include "BRQPhoneBookSsidCache.h"

#include "BRQLog.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Value.h"

#include <cstdint>

namespace {

constexpr const char* kFileName = "roamingpb-ssids.plist";
// The list's key: one data object, each SSID as its length (LEB128) and its bytes. A data object
// keeps any byte of an SSID (a string would be cut at a NUL and lose bytes that are not UTF-8),
// and is read and written as one object whatever the length of the list. A file of an earlier
// layout lacks the key and is read again from the phone book.
constexpr const char* kListKey = "ssidList";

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

void appendLength(fnd::Value::Bytes& bytes, std::size_t length) {
    do {
        const auto low = static_cast<std::uint8_t>(length & 0x7F);
        length >>= 7;
        bytes.push_back(length != 0 ? static_cast<std::uint8_t>(low | 0x80) : low);
    } while (length != 0);
}

fnd::Value::Bytes encodedList(const std::vector<std::string>& ssids) {
    std::size_t total = 0;
    for (const std::string& ssid : ssids) total += ssid.size() + 1;
    fnd::Value::Bytes bytes;
    bytes.reserve(total + total / 64);
    for (const std::string& ssid : ssids) {
        appendLength(bytes, ssid.size());
        bytes.insert(bytes.end(), ssid.begin(), ssid.end());
    }
    return bytes;
}

// Reads the length at `at` and moves past it; nothing when it is cut short or overlong.
std::optional<std::size_t> readLength(const fnd::Value::Bytes& bytes, std::size_t& at) {
    std::size_t length = 0;
    for (unsigned shift = 0; at < bytes.size() && shift <= 28; shift += 7) {
        const std::uint8_t byte = bytes[at++];
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return length;
    }
    return std::nullopt;
}

// The SSIDs of an encoded list; nothing when it is cut short or a length is malformed. A first
// pass counts them, so the list is made at its size at once.
std::optional<std::vector<std::string>> decodedList(const fnd::Value::Bytes& bytes) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < bytes.size(); ++count) {
        const std::optional<std::size_t> length = readLength(bytes, at);
        if (!length || *length > bytes.size() - at) return std::nullopt;
        at += *length;
    }
    std::vector<std::string> ssids;
    ssids.reserve(count);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = *readLength(bytes, at);
        ssids.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
    }
    return ssids;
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
    const fnd::Value& list = stored->get(kListKey);
    if (!list.isData()) return std::nullopt;
    return decodedList(list.bytes());
}

void BRQPhoneBookSsidCache::store(const fnd::FileIdentity& file, const timespec& readAt,
                                  const std::vector<std::string>& ssids) const {
    const fnd::Value stored = fnd::Value::dictionary({{"path", fnd::Value(file.path)},
                                                      {"device", integer(file.device)},
                                                      {"inode", integer(file.inode)},
                                                      {"size", fnd::Value(static_cast<std::int64_t>(file.size))},
                                                      {"modified", timeValue(file.modified)},
                                                      {"changed", timeValue(file.changed)},
                                                      {"readAt", timeValue(readAt)},
                                                      {kListKey, fnd::Value(encodedList(ssids))}});
    std::string error;
    const std::optional<std::string> bytes = fnd::PropertyList::serialize(stored, fnd::PropertyList::Format::Binary, &error);
    if (!bytes || !fnd::FileManager::writeCacheAtomically(path_, *bytes, &error))
        BRQ_LOG_ERROR("the SSID list was not kept in %s: %s", path_.c_str(), error.c_str());
}
