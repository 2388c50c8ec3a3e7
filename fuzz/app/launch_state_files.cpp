// The files the program reads back at launch, each written with the input and read by its own
// reader, as the launch reads it:
//   0 "state.plist" (the hotspot login: user, logoff address, login time and byte counts, read
//     on the operator's network), then written back by the login's own save and read again
//   1 "roamingstate.plist" (the roaming login, read by a new roaming manager)
//   2 the roaming library's session file, then written back and read again
//   3 the SSID cache of the phone book (the identity of the phone book it stands for is the one
//     phoneBook() gives)
//   4 the user defaults' settings file, whose values held under cache keys move to their files
//   5... the user defaults' cache files, one per key ContentCaches keeps apart, each read as the
//     program reads its key
// What reads back must come back: a user name, a logoff address and the session's texts that were
// written are read again unchanged. The container is emptied after each input.
//
// Input: the first byte picks the file; the rest is its contents.
#include "ReplyRoad.h"

#include "ContentCaches.h"
#include "RoamingManager.h"
#include "TrackingAddress.h"
#include "VelantraWifi.h"

#include "BRQPhoneBookSsidCache.h"
#include "BRQSession.h"
#include "BRQSessionManager.h"
#include "BriscaResultCode.h"

#include "CaptiveNetwork.h"
#include "FileIdentity.h"
#include "Paths.h"
#include "PrivateFolder.h"
#include "UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

using fuzz_support::ReplyRoad;

namespace {

const char* const kCacheKeys[] = {"welcomeAd",    "welcomePageUrl", "tracks", "cacheHomeBanners", "cacheBanners",
                                  "appsDic",      "movieDic",       "webDic", "surfingsDic",      "activesDic"};

fnd::FileIdentity phoneBook() {
    fnd::FileIdentity identity;
    identity.path = "/phonebook/roamingpb.dat";
    identity.device = 2049;
    identity.inode = 131074;
    identity.size = 24576;
    identity.modified = {1'699'990'000, 250'000'000};
    identity.changed = {1'699'990'000, 250'000'000};
    return identity;
}

void readHotspotState(std::string_view contents) {
    const std::string path = fnd::Paths::documentPath("state.plist");
    fuzz_support::writeFile(path, contents);
    auto first = std::make_unique<VelantraWifi>();
    first->initWithFile(path, nullptr);
    const auto user = first->username();
    const auto logoff = first->logoffUrl();
    (void)first->connectTime();
    (void)first->getLoginAccountString();
    first->saveState();
    first.reset();
    auto again = std::make_unique<VelantraWifi>();
    again->initWithFile(path, nullptr);
    if (again->username() != user || again->logoffUrl() != logoff) __builtin_trap();
}

void readRoamingState(std::string_view contents) {
    fuzz_support::writeFile(fnd::Paths::documentPath(RoamingManager::kStateFileName), contents);
    const RoamingManager manager;
    (void)manager.connected();
}

void readSession(std::string_view contents) {
    std::string path;
    if (BRQSessionManager::getSessionFilePath(&path) != BriscaResultCode::Success) __builtin_trap();
    fuzz_support::writeFile(path, contents);
    BRQSession read;
    if (BRQSessionManager::getSession(&read) != BriscaResultCode::Success) return;
    if (BRQSessionManager::saveSession(&read) != BriscaResultCode::Success) return;
    BRQSession again;
    if (BRQSessionManager::getSession(&again) != BriscaResultCode::Success || again.ssid() != read.ssid() ||
        again.logoffUrl() != read.logoffUrl() || again.userAgent() != read.userAgent() ||
        again.userName() != read.userName() || !again.password().empty())
        __builtin_trap();
}

void readSsidCache(std::string_view contents) {
    const BRQPhoneBookSsidCache cache;
    fuzz_support::writeFile(cache.path(), contents);
    (void)cache.load(phoneBook());
}

void readSettings(std::string_view contents) {
    fuzz_support::writeFile(fnd::UserDefaults::standardUserDefaults().path(), contents);
    fnd::UserDefaults::resetStandard();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    (void)defaults.stringForKey("lastAccount");
    (void)defaults.int64ForKey("songDate");
    (void)defaults.boolForKey("guide");
    (void)defaults.synchronize();
}

// The cache file of `key`, where the user defaults keep it apart.
std::string cachePath(const std::string& key) {
    const std::filesystem::path settings(fnd::UserDefaults::standardUserDefaults().path());
    return fnd::Paths::caches() + "/" + settings.stem().string() + "/" + key + ".plist";
}

void readCache(const std::string& key, std::string_view contents) {
    const std::string path = cachePath(key);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fuzz_support::writeFile(path, contents);
    fnd::UserDefaults::resetStandard();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    (void)defaults.dataForKey(key);
    (void)defaults.stringForKey(key);
    (void)defaults.arrayForKey(key);
    (void)defaults.dictionaryForKey(key);
    (void)TrackingAddress::lastOfType(defaults.objectForKey(key), "sm_imp");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReplyRoad::shared();
    ContentCaches::keepApart(fnd::UserDefaults::standardUserDefaults());
    net::CaptiveNetwork::shared().setSSIDOverride(VelantraWifi::kHotspotSSID);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view contents(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t file = data[0] % (5 + std::size(kCacheKeys));
    switch (file) {
    case 0: readHotspotState(contents); break;
    case 1: readRoamingState(contents); break;
    case 2: readSession(contents); break;
    case 3: readSsidCache(contents); break;
    case 4: readSettings(contents); break;
    default: readCache(kCacheKeys[file - 5], contents); break;
    }
    ReplyRoad::serveReady();
    ReplyRoad::forgetStoredState();
    return 0;
}
