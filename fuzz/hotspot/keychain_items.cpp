// The keychain items whose contents the program encodes itself, saved with the input and read as
// the program reads them:
//   0 the hotspot login's last logoff address (a keyed archive of a dictionary), as the logoff of a
//     login the process did not make itself reads it (neither the login nor the defaults hold an
//     address); the address read is asked over HTTP, "http://127.0.0.1/..." of a loopback server
//     that answers with the lab gateway's logoff confirmation
//   1 the microblog kit's authorisation (a JSON object with the token, the user id and the expiry),
//     as a new engine reads it at launch; the engine then tells whether it is logged in and whether
//     the authorisation expired, and logs out
//
// Input: the first byte picks the item; the rest is its contents.
#include "ReplyRoad.h"

#include "VelantraWifi.h"

#include "WBEngine.h"

#include "Keychain.h"

#include "HotspotGatewayPages.h"

#include <cstddef>
#include <cstdint>
#include <span>

using fuzz_support::ReplyRoad;

namespace {

// The item of the last logoff address, as the hotspot login names it.
sec::KeychainItem logoffItem() {
    sec::KeychainItem item;
    item.service = "com.tivoro.url";
    item.account = "com.tivoro.url";
    return item;
}

sec::KeychainItem authorizationItem() {
    sec::KeychainItem item;
    item.service = kits::WBEngine::kKeychainService;
    item.account = ReplyRoad::kWeiboKey;
    return item;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReplyRoad::shared().answer(lab::HotspotGatewayPages::logoffReply(150));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ReplyRoad& road = ReplyRoad::shared();
    const std::span<const std::uint8_t> contents(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        if (sec::Keychain().save(logoffItem(), contents) != sec::KeychainStatus::success) __builtin_trap();
        VelantraWifi wifi;
        wifi.doLogoutAsyn();
        road.finishExchanges();
    } else {
        if (sec::Keychain().save(authorizationItem(), contents) != sec::KeychainStatus::success) __builtin_trap();
        kits::WBEngine engine(ReplyRoad::kWeiboKey, "fuzzsecret");
        if (engine.isLoggedIn()) (void)engine.isAuthorizeExpired();
        engine.logOut();
    }
    road.closePopups();
    ReplyRoad::forgetStoredState();
    return 0;
}
