#include "GetPassword.h"
#include "GetPasswordDelegate.h"
#include "HttpUtil.h"
#include "ProvinceMapper.h"
#include "http_util_test_fixture.h"

#include "HttpServer.h"
#include "LabCA.h"
#include "PasswordServiceFake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using core_test::ServiceClientTest;
using lab::PasswordServiceFake;

constexpr const char* kSent = "尊敬的SkarventWiFi用户，密码已发送，如您1分钟内没有收到动态密码，可再次点击“获取密码”按钮";
constexpr const char* kBusy = "尊敬的用户：业务开通失败，当前服务器正忙或无响应，请稍候再试";

struct Screen : GetPasswordDelegate {
    std::vector<std::string> alerts;
    int timersCancelled = 0;
    void showGetPasswordAlert(const std::string& message) override { alerts.push_back(message); }
    void cancelTimer() override { ++timersCancelled; }
};

class GetPasswordTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        useSettings({&service});
        // Which numbers are the operator's comes from the shared mapper: the bundled map, not
        // whatever an earlier test of this process left in it.
        ProvinceMapper::sharedManager().LoadXmlFile();
    }

    // Requests a password for `number` and waits for the screen's one alert.
    std::string request(const std::string& number) {
        const std::size_t before = screen.alerts.size();
        password.initWithURL(GetPassword::requestURL(number), &screen);
        EXPECT_TRUE(spinMainUntil([&] { return screen.alerts.size() > before; }));
        return screen.alerts.empty() ? std::string() : screen.alerts.back();
    }

    std::string scripted(lab::Answer answer) {
        service.https().enqueue("GET", PasswordServiceFake::kPath, std::move(answer));
        return request("13312345678");
    }

    PasswordServiceFake service{lab::LabCA::shared()};
    Screen screen;
    GetPassword password;
};

TEST_F(GetPasswordTest, EachReplyCodeGivesItsMessage) {
    struct Case {
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {0, kSent},
        {1, "尊敬的用户：该号码是空号，请检查号码是否存在或开户地输入错误，详情咨询开户地客服热线 10000"},
        {2, "尊敬的用户：您的手机已停机，不能开通此项业务，请咨询开户地客服热线 10000"},
        {3, "尊敬的用户：您的手机欠费，不能开通此项业务，请咨询开户地客服热线 10000"},
        {4, "尊敬的用户：您的手机号码办理了相关 WiFi 套餐业务，请使用套餐开通的密码登陆，详情咨询开户地客服热线10000"},
        {5, "尊敬的用户：业务开通失败，详细原因请咨询开户地客服热线 10000"},
        {6, "尊敬的用户：业务开通失败，详细原因请咨询开户地客服热线 10000"},
        {9, kBusy},
        {-1, kBusy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string number = "1331234" + std::to_string(5000 + c.code);
        service.setCode(number, c.code);
        EXPECT_EQ(request(number), c.message);
        EXPECT_EQ(password.code(), c.code);
    }
    EXPECT_EQ(screen.timersCancelled, 0);
    const auto requests = service.https().requests();
    ASSERT_EQ(requests.size(), cases.size());
    EXPECT_EQ(requests[0].path, "/wclient/PasswordReq");
    EXPECT_EQ(requests[0].query, "MobileNumber=13312345000");
}

TEST_F(GetPasswordTest, OnlyTheOperatorsMobileNumbersMayAsk) {
    const std::string notCustomer =
        "尊敬的用户：您还不是Skarvent用户，暂不能使用该功能，欢迎您前往Corvanta营业厅或拨打10000号办理成为CorvantaSkarvent用户。";
    const std::string wrongNumber = "尊敬的用户：您输入的号码有误，请您核对您的手机号。";
    EXPECT_EQ(GetPassword::refusalMessage("13312345678"), std::nullopt);
    EXPECT_EQ(GetPassword::refusalMessage("18912345678"), std::nullopt);
    EXPECT_EQ(GetPassword::refusalMessage("13812345678"), notCustomer);
    for (const char* number : {"", "1331234567", "133123456789", "CH123456789", "23312345678"}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(GetPassword::refusalMessage(number), wrongNumber);
    }
}

TEST_F(GetPasswordTest, ASingleCharacterIsTheCodeItself) {
    EXPECT_EQ(scripted(lab::Answer::make(200, "0")), kSent);
    EXPECT_EQ(scripted(lab::Answer::make(200, "3")), "尊敬的用户：您的手机欠费，不能开通此项业务，请咨询开户地客服热线 10000");
    EXPECT_EQ(password.code(), 3);
}

TEST_F(GetPasswordTest, RepliesWithoutAReadableCodeCountAsABusyServiceNotAsPasswordSent) {
    for (const char* body : {"x", "password request accepted", "<html><body>Welcome</body></html>",
                             "<?xml version=\"1.0\"?><Reply><Result>0</Result></Reply>",
                             "<Reply><Body><Code>0</Code></Body></Reply>", "<Reply><Code>zero</Code></Reply>",
                             "<Reply><Code></Code></Reply>", "<Reply><Code>0</Code>"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(scripted(lab::Answer::make(200, body)), kBusy);
        EXPECT_EQ(password.code(), -1);
    }
}

TEST_F(GetPasswordTest, RedirectPagesAreFollowedToTheReply) {
    service.https().route("GET", "/wclient/confirm", [](const lab::RecordedRequest&) {
        return lab::Answer::make(200, PasswordServiceFake::codeDocument(2), "text/xml");
    });
    const std::string confirm = service.https().url("/wclient/confirm");
    const std::string stopped = "尊敬的用户：您的手机已停机，不能开通此项业务，请咨询开户地客服热线 10000";
    EXPECT_EQ(scripted(PasswordServiceFake::metaRefreshPage(confirm)), stopped);
    EXPECT_EQ(scripted(PasswordServiceFake::scriptRedirectPage(confirm)), stopped);
    EXPECT_EQ(screen.alerts.size(), 2u);
    EXPECT_EQ(service.https().requestCount(), 4u);
}

TEST_F(GetPasswordTest, ARedirectLoopEndsAfterTenPagesAsABusyService) {
    service.https().route("GET", "/wclient/again", [this](const lab::RecordedRequest&) {
        return PasswordServiceFake::metaRefreshPage(service.https().url("/wclient/again"));
    });
    EXPECT_EQ(scripted(PasswordServiceFake::metaRefreshPage(service.https().url("/wclient/again"))), kBusy);
    EXPECT_EQ(service.https().requestCount(), 1u + HttpUtil::kMaximumRedirectPages);
}

TEST_F(GetPasswordTest, AnErrorStatusOrAnEmptyBodyIsANetworkError) {
    EXPECT_EQ(scripted(lab::Answer::make(503, "busy")), GetPassword::kNetworkErrorMessage);
    EXPECT_EQ(scripted(lab::Answer::make(200, "")), GetPassword::kNetworkErrorMessage);
    EXPECT_EQ(screen.timersCancelled, 0);
}

TEST_F(GetPasswordTest, ASilentServiceEndsAfter16SecondsAndStopsTheCountdown) {
    service.https().enqueue("GET", PasswordServiceFake::kPath, lab::Answer::hang());
    password.initWithURL(GetPassword::requestURL("13312345678"), &screen);
    ASSERT_TRUE(spinMainUntil([&] { return service.https().requestCount() == 1; }));
    fnd::Clock::advance(15.9);
    EXPECT_TRUE(screen.alerts.empty());
    fnd::Clock::advance(0.2);
    EXPECT_EQ(screen.alerts, std::vector<std::string>{GetPassword::kNetworkErrorMessage});
    EXPECT_EQ(screen.timersCancelled, 1);
    service.https().release();
}

TEST_F(GetPasswordTest, ACancelledRequestReportsNothing) {
    service.https().enqueue("GET", PasswordServiceFake::kPath, lab::Answer::make(200, "0").heldUntilRelease());
    password.initWithURL(GetPassword::requestURL("13312345678"), &screen);
    ASSERT_TRUE(spinMainUntil([&] { return service.https().requestCount() == 1; }));
    password.cancelAllRequest();
    service.https().release();
    fnd::Clock::advance(60);
    drainMain();
    EXPECT_TRUE(screen.alerts.empty());
    EXPECT_EQ(password.delegate(), nullptr);
}

}  // namespace
