#include "TencentOAuth.h"

#include "Application.h"
#include "Popup.h"

#include "Clock.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SignInCase {
    const char* name;
    const char* answer;  // after "tencent100424468://qzapp/auth?"
    bool signedIn;
};

void PrintTo(const SignInCase& c, std::ostream* out) { *out << c.name; }

struct Session : kits::TencentSessionDelegate {
    void tencentDidLogin() override { ++logins; }
    void tencentDidNotLogin(bool) override { ++refusals; }
    int logins = 0;
    int refusals = 0;
};

class QQSignInAnswer : public ::testing::TestWithParam<SignInCase> {
protected:
    void SetUp() override {
        fnd::RunLoop::main();
        ui::Application::sharedApplication().reset();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
    }
    void TearDown() override {
        fnd::Clock::useRealTime();
        ui::Application::sharedApplication().reset();
    }
};

// The QQ app's answer to a sign-in is taken only whole: a token and the user's open id, both named
// and not empty. Anything less is reported as a sign-in that did not happen.
TEST_P(QQSignInAnswer, SignsInOnlyWithATokenAndAnOpenId) {
    const SignInCase& c = GetParam();
    Session session;
    kits::TencentOAuth signIn("100424468", &session);
    ASSERT_TRUE(signIn.authorize({"get_user_info"}, false));
    EXPECT_TRUE(kits::TencentOAuth::HandleOpenURL(std::string("tencent100424468://qzapp/auth?") + c.answer,
                                                  kits::TencentOAuth::kSourceApplication));
    EXPECT_EQ(signIn.isSessionValid(), c.signedIn);
    EXPECT_EQ(signIn.openId().empty(), !c.signedIn);
    EXPECT_EQ(session.logins, c.signedIn ? 1 : 0);
    EXPECT_EQ(session.refusals, c.signedIn ? 0 : 1);

    // QQ's sheet, still open, is cancelled; its answer finds no sign-in awaiting.
    ui::Popup* sheet = ui::Application::sharedApplication().topPopup();
    ASSERT_NE(sheet, nullptr);
    sheet->pressButton(sheet->cancelButtonIndex());
    while (fnd::RunLoop::current().runOnce(0)) {
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QQSignInAnswer,
    ::testing::Values(SignInCase{"Whole", "result=ok&access_token=5f2b&openid=8e1f&expires_in=7776000", true},
                      SignInCase{"OpenIdWithoutValue", "result=ok&access_token=5f2b&openid&expires_in=7776000", false},
                      SignInCase{"EmptyOpenId", "result=ok&access_token=5f2b&openid=&expires_in=7776000", false},
                      SignInCase{"NoToken", "result=ok&openid=8e1f&expires_in=7776000", false},
                      SignInCase{"Cancelled", "result=cancel", false}),
    [](const ::testing::TestParamInfo<SignInCase>& info) { return std::string(info.param.name); });

}  // namespace
