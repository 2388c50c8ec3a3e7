// The QQ app's answers as addresses opened in the application, while a sign-in and a message
// handed to QQ both await theirs: the sign-in answer read by the live sign-in object
// (TencentOAuth::HandleOpenURL) and the messaging answer (QQApiInterface). The address is offered
// as opened by another application first, then as opened by QQ: another opener's address is never
// taken; an answer taken reaches its delegate once; a sign-in is valid only with a token and an
// open id. QQ's sheets are cancelled after each address.
#include "HandOffs.h"
#include "QQApiInterface.h"
#include "TencentOAuth.h"

#include "Clock.h"
#include "RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

struct Session : kits::TencentSessionDelegate, kits::QQApiInterfaceDelegate {
    void tencentDidLogin() override { ++answers; }
    void tencentDidNotLogin(bool) override { ++answers; }
    void onResp(const kits::QQBaseResp& resp) override {
        ++answers;
        seen += resp.result.size();
    }
    int answers = 0;
    std::size_t seen = 0;
};

Session session;
std::unique_ptr<kits::TencentOAuth> signIn;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::RunLoop::main();
    fnd::Clock::useVirtualTime(1'700'000'000.0);
    signIn = std::make_unique<kits::TencentOAuth>("100424468", &session);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    signIn->logout(nullptr);
    if (!signIn->authorize({"get_user_info"}, false)) __builtin_trap();
    if (kits::QQApiInterface::sendReq(kits::QQApiTextObject{"fuzz"}) != kits::QQApiInterface::Sent) __builtin_trap();
    session.answers = 0;

    if (kits::TencentOAuth::HandleOpenURL(url, "com.example.other") ||
        kits::QQApiInterface::handleOpenURL(url, "com.example.other", &session) || session.answers != 0)
        __builtin_trap();
    const bool signInTaken = kits::TencentOAuth::HandleOpenURL(url, kits::TencentOAuth::kSourceApplication);
    if (session.answers != (signInTaken ? 1 : 0)) __builtin_trap();
    if (signIn->isSessionValid() && signIn->openId().empty()) __builtin_trap();  // a sign-in names its user
    const bool messageTaken = kits::QQApiInterface::handleOpenURL(url, kits::QQApiInterface::kSourceApplication, &session);
    if (session.answers != (signInTaken ? 1 : 0) + (messageTaken ? 1 : 0)) __builtin_trap();
    fuzz_support::cancelHandOffs();
    return session.seen == SIZE_MAX ? 1 : 0;
}
