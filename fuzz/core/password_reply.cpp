// The dynamic-password service's reply read by GetPassword: an XML document whose root holds
// "Code", a single code character, or a page that redirects (a meta refresh or a script location),
// followed up to HttpUtil::kMaximumRedirectPages pages. It is reached through the request for a
// mobile number over HTTP to a loopback server that answers every page with the input (a redirect
// to "http://127.0.0.1/..." leads back to it). Each request ends with exactly one message for the
// person.
#include "ReplyRoad.h"

#include "GetPassword.h"
#include "GetPasswordDelegate.h"

#include <cstddef>
#include <cstdint>
#include <string>

using fuzz_support::ReplyRoad;

namespace {

struct Messages : GetPasswordDelegate {
    void showGetPasswordAlert(const std::string& message) override {
        ++shown;
        if (message.empty()) __builtin_trap();
    }
    int shown = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    Messages messages;
    GetPassword password;
    road.take(data, size, {[&] { password.initWithURL(GetPassword::requestURL("13301234567"), &messages); }});
    if (messages.shown != 1) __builtin_trap();
    return 0;
}
