// The microblog web authorisation's reader of the token reply (WBAuthorize over kits::WBRequest:
// the JSON object with "access_token", "uid", "expires_in"), reached through the code exchange
// over HTTP to a loopback server that answers with the input. Exactly one of success and failure
// reaches the delegate.
#include "ReplyRoad.h"

#include "WBAuthorize.h"

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz_support::ReplyRoad;

namespace {

struct Outcome : kits::WBAuthorizeDelegate {
    void authorizeDidSucceedWithAccessToken(const std::string& token, const std::string& userID, long long) override {
        ++reports;
        if (token.empty()) __builtin_trap();
        seen += userID.size();
    }
    void authorizeDidFailWithError(const kits::WBError&) override { ++reports; }
    int reports = 0;
    std::size_t seen = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    Outcome outcome;
    {
        WBAuthorize authorize("2045436852", "fuzzsecret");
        authorize.setRedirectURI("https://api.weibo.example/oauth2/default.html");
        authorize.setDelegate(&outcome);
        road.take(data, size, {[&] { authorize.requestAccessTokenWithAuthorizeCode("f1e2d3c4"); }});
        if (outcome.reports > 1) __builtin_trap();
    }
    road.closePopups();
    return 0;
}
