// The microblog client's answer as an address opened in the application (WeiboSDK::handleOpenURL),
// read with the application's key registered while a message handed to the client awaits its
// answer. The address is offered as opened by another application first, then as opened by the
// client: another opener's address is never taken; an answer taken reaches the delegate once and
// ends the wait. The client's sheet is cancelled after each address.
#include "HandOffs.h"
#include "WeiboSDK.h"

#include "RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Responses : kits::WeiboSDKDelegate {
    void didReceiveWeiboResponse(const kits::WBBaseResponse& response) override {
        ++count;
        if (response.kind != kits::WBBaseResponse::Kind::SendMessage) __builtin_trap();  // only the send is awaited
    }
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::RunLoop::main();
    kits::WeiboSDK::registerApp("2045436852");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    if (!kits::WeiboSDK::sendRequest(kits::WBSendMessageToWeiboRequest{"fuzz", {}})) __builtin_trap();
    Responses responses;
    if (kits::WeiboSDK::handleOpenURL(url, "com.example.other", &responses) || responses.count != 0) __builtin_trap();
    const bool taken = kits::WeiboSDK::handleOpenURL(url, kits::WeiboSDK::kSourceApplication, &responses);
    if (responses.count != (taken ? 1 : 0)) __builtin_trap();
    if (taken && kits::WeiboSDK::handleOpenURL(url, kits::WeiboSDK::kSourceApplication, &responses)) __builtin_trap();
    fuzz_support::cancelHandOffs();
    return 0;
}
