#include "TimeCardBalanceRequest.h"

#include "Clock.h"
#include "HttpUtil.h"
#include "http_util_test_fixture.h"

#include "HostilePages.h"
#include "TimeCardBalanceService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using core_test::ServiceClientTest;
using lab::TimeCardBalanceService;

class TimeCardBalanceRequestTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        useSettings({&service});
    }

    TimeCardBalanceService service;
};

TEST_F(TimeCardBalanceRequestTest, TheServiceReadsTheAccountAndStampAndTheReplyGivesSeconds) {
    service.setBalance("CH123456789", "-2.5");
    const fnd::URLRequest request = TimeCardBalanceRequest::make("CH123456789");
    const auto util = HttpUtil::create();
    const std::string reply = util->DoHttpRequestAndWait(request);
    EXPECT_EQ(util->statusCode(), 200);
    EXPECT_EQ(TimeCardBalanceRequest::secondsInReply(reply), 9000);
    EXPECT_TRUE(service.problems().empty());
    EXPECT_EQ(service.accountsAsked(), std::vector<std::string>{"CH123456789"});

    const auto sent = service.server().requests().at(0);
    EXPECT_EQ(sent.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(sent.header("SOAPAction"), "\"\"");
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(sent.body.size()));
    // 22:13:20 on the 12-hour clock (the tests run in UTC).
    EXPECT_NE(sent.body.find(">20231114101320</timeStamp>"), std::string::npos);
}

TEST_F(TimeCardBalanceRequestTest, TheStampWritesTheHourOnTheTwelveHourClock) {
    struct Case {
        const char* name;
        double at;
        const char* stamp;
    };
    // kStart is 2023-11-14 22:13:20 UTC.
    const std::vector<Case> cases = {
        {"afternoon", 1'700'060'645.0, ">20231115030405</timeStamp>"},
        {"just after midnight", 1'700'094'420.0, ">20231116122700</timeStamp>"},
        {"morning", 1'700'121'599.0, ">20231116075959</timeStamp>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Clock::advance(c.at - fnd::Clock::now());
        const fnd::URLRequest request = TimeCardBalanceRequest::make("CH123456789");
        EXPECT_NE(request.httpBody().find(c.stamp), std::string::npos) << request.httpBody();
    }
}

struct ReplyCase {
    const char* name;
    std::string body;
    std::optional<std::int32_t> seconds;
};

TEST(TimeCardBalanceReply, IsReadByItsTwoElements) {
    using Case = ReplyCase;
    const std::vector<Case> cases = {
        {"good", TimeCardBalanceService::reply("0", "-1.5"), 5400},
        {"result beginning with 0", TimeCardBalanceService::reply("01", "-1"), 3600},
        {"zero balance", TimeCardBalanceService::reply("0", "0"), 0},
        {"fraction of a second", TimeCardBalanceService::reply("0", "-0.0001"), 0},
        {"positive balance", TimeCardBalanceService::reply("0", "0.5"), -1800},
        {"refused", TimeCardBalanceService::reply("1", "-3"), std::nullopt},
        {"no balance", TimeCardBalanceService::reply("0", ""), std::nullopt},
        {"balance not a number", TimeCardBalanceService::reply("0", "+-."), 0},
        {"huge balance", TimeCardBalanceService::reply("0", "-99999999999999"), 2147483647},
        {"only 31 characters read", TimeCardBalanceService::reply("0", "-" + std::string(29, '0') + "10"), 3600},
        {"bare tags", "<resultCode>0</resultCode><balance>-1</balance>", std::nullopt},
        {"capitals", "<RESULTCODE a=\"1\">0</RESULTCODE><BALANCE a=\"1\">-2</BALANCE>", 7200},
        {"U+017F is no s", "<re\xC5\xBFultCode a=\"1\">0</re\xC5\xBFultCode><balance a=\"1\">-2</balance>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeCardBalanceRequest::secondsInReply(c.body), c.seconds);
    }
}

// Replies of a mebibyte that make a reader which starts over at each opening run through the rest
// of the reply again and again are read in one pass; the elements after the hostile part count.
TEST(TimeCardBalanceReply, HostileRepliesOfAMebibyteAreReadInOnePass) {
    using lab::HostilePages;
    constexpr std::size_t kSize = fnd::URLRequest::kDefaultMaximumBodyLength;
    const std::string good = TimeCardBalanceService::reply("0", "-1.5");
    const std::string code = "<resultCode a=\"1\">0</resultCode>\n";
    const std::vector<ReplyCase> cases = {
        {"result code openings on one line", HostilePages::repeated("<resultCode ", kSize, "\n" + good), 5400},
        {"balance openings on one line", code + HostilePages::repeated("<balance ", kSize, "\n<balance b=\"2\">-2</balance>"), 7200},
        {"greater-than signs", "<resultCode " + HostilePages::repeated(">", kSize, "0</resultCode>" + good), 5400},
        {"digits without a closing tag", "<resultCode a>" + HostilePages::repeated("0", kSize, "\n" + good), 5400},
        {"openings on lines of their own", HostilePages::repeated("<balance x\n", kSize, code), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeCardBalanceRequest::secondsInReply(c.body), c.seconds);
    }
}

}  // namespace
