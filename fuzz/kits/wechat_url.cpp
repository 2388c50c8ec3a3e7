// WeChat's answer as an address opened in the application (WXApi::handleOpenURL), read with the
// application's WeChat id registered while a message handed to WeChat awaits its answer. The
// address is offered as opened by another application first, then as opened by WeChat: another
// opener's address is never taken; an answer taken reaches the delegate once and ends the wait.
// WeChat's sheet is cancelled after each address.
#include "HandOffs.h"
#include "WXApi.h"

#include "RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct Responses : kits::WXApiDelegate {
    void onResp(const kits::WXBaseResp& resp) override {
        ++count;
        if (resp.kind != kits::WXBaseResp::Kind::SendMessage) __builtin_trap();  // only the send is awaited
    }
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::RunLoop::main();
    kits::WXApi::registerApp("wx5f1e0c2d7a9b3e41");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    if (!kits::WXApi::sendReq(kits::SendMessageToWXReq{true, "fuzz", 0})) __builtin_trap();
    Responses responses;
    if (kits::WXApi::handleOpenURL(url, "com.example.other", &responses) || responses.count != 0) __builtin_trap();
    const bool taken = kits::WXApi::handleOpenURL(url, kits::WXApi::kSourceApplication, &responses);
    if (responses.count != (taken ? 1 : 0)) __builtin_trap();
    if (taken && kits::WXApi::handleOpenURL(url, kits::WXApi::kSourceApplication, &responses)) __builtin_trap();
    fuzz_support::cancelHandOffs();
    return 0;
}
