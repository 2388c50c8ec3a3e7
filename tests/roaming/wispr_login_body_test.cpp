// The login body: the partner's template filled once with percent-encoded values, the user name
// decorated as the partner asks, and the values a "PCCW" gateway's login address adds.

#include "BRQLoginTemplate.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQWISPr.h"
#include "BRQWISPrLoginRequest.h"
#include "BriscaResultCode.h"
#include "Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

BRQPhoneBookDbRecord partner(const std::string& format, const std::string& form = "u=%@&p=%@&o=%@") {
    BRQPhoneBookDbRecord record;
    record.setUserNameFormat(format);
    record.setUserNamePrefix("PRE/");
    record.setUserNameSuffix("@suf");
    record.setWisprLoginParameters(form);
    return record;
}

BRQWISPrLoginRequest request(const std::string& loginUrl = "http://gw.example/login") {
    BRQWISPrLoginRequest login;
    login.setUser_name("user");
    login.setPassword("pa ss&word=%@");
    login.setLoginURL(loginUrl);
    login.setOriginating_server("http://check.example/");
    return login;
}

TEST(LoginTemplateTest, FillsEachPlaceholderOnceWithEncodedValues) {
    struct Case {
        std::string form;
        std::vector<std::string> values;
        std::string body;
    };
    const Case cases[] = {
        {"a=%@&b=%@", {"x y", "1+1"}, "a=x%20y&b=1%2B1"},
        {"a=%@&b=%@", {"%@", "%s%n%d"}, "a=%25%40&b=%25s%25n%25d"},
        {"a=%@&b=%@&c=%@", {"only"}, "a=only&b=&c="},
        {"rate=100%%&a=%@", {"v"}, "rate=100%&a=v"},
        {"lit=%20%s%d&a=%@", {"v"}, "lit=%20%s%d&a=v"},
        {"trailing%", {}, "trailing%"},
        {"", {"v"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(BRQLoginTemplate::fill(c.form, c.values), c.body);
    }
}

TEST(WISPrLoginBodyTest, UserNameIsDecoratedByTheFormat) {
    struct Case {
        std::string format;
        std::string userName;
    };
    for (const Case& c : {Case{"PREFIX", "PRE%2Fuser"}, Case{"suffix", "user%40suf"}, Case{"Both", "PRE%2Fuser%40suf"},
                          Case{"NONE", "user"}, Case{"", "user"}}) {
        SCOPED_TRACE(c.format);
        BRQWISPr client(60);
        const BRQPhoneBookDbRecord record = partner(c.format);
        const BRQWISPrLoginRequest login = request();
        std::string body;
        ASSERT_EQ(client.buildLoginParameters(&body, &login, &record), 0);
        EXPECT_EQ(body, "u=" + c.userName + "&p=pa%20ss%26word%3D%25%40&o=http%3A%2F%2Fcheck.example%2F");
    }
}

TEST(WISPrLoginBodyTest, MissingArgumentsAreRefused) {
    BRQWISPr client(60);
    const BRQPhoneBookDbRecord record = partner("PREFIX");
    const BRQWISPrLoginRequest login = request();
    std::string body;
    EXPECT_EQ(client.buildLoginParameters(nullptr, &login, &record), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(client.buildLoginParameters(&body, nullptr, &record), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(client.buildLoginParameters(&body, &login, nullptr), BriscaResultCode::InvalidParameters);
    std::vector<std::string> values;
    EXPECT_EQ(client.filterParameter(&values, "http://gw/", nullptr), BriscaResultCode::InvalidParameters);
}

class PCCWLoginBodyTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::Clock::useVirtualTime(1700000000); }
    void TearDown() override { fnd::Clock::useRealTime(); }

    std::string body(const std::string& loginUrl) {
        BRQPhoneBookDbRecord record = partner("NONE", "u=%@&p=%@&uurl=%@&os=%@&sc=%@&t=%@&o=%@");
        record.setCustomizedProtocol("PCCW");
        BRQWISPr client(60);
        const BRQWISPrLoginRequest login = request(loginUrl);
        std::string filled;
        EXPECT_EQ(client.buildLoginParameters(&filled, &login, &record), 0);
        return filled;
    }
};

TEST_F(PCCWLoginBodyTest, LoginAddressValuesFollowThePassword) {
    EXPECT_EQ(body("http://gw.example/login?UURL=http%3A%2F%2Fa.example%2F&OS=ios&SC=77&MA=00aa&RN=9"),
              "u=user&p=pa%20ss%26word%3D%25%40&uurl=http%3A%2F%2Fa.example%2F&os=ios&sc=77&t=170000000000aa9"
              "&o=http%3A%2F%2Fcheck.example%2F");
}

TEST_F(PCCWLoginBodyTest, ParameterPartComesBeforeTheQueryAndMissingValuesAreEmpty) {
    EXPECT_EQ(body("http://gw.example/login;OS=android&UI=5?OS=ios"),
              "u=user&p=pa%20ss%26word%3D%25%40&uurl=&os=android&sc=&t=17000000005&o=http%3A%2F%2Fcheck.example%2F");
    EXPECT_EQ(body("http://gw.example/login?"), "u=user&p=pa%20ss%26word%3D%25%40&uurl=&os=&sc=&t=1700000000"
                                                "&o=http%3A%2F%2Fcheck.example%2F");
}

TEST_F(PCCWLoginBodyTest, GatewayTextIsNeverReadAsAPlaceholder) {
    EXPECT_EQ(body("http://gw.example/login?UURL=%25@%25@&OS=%@&SC=%25n"),
              "u=user&p=pa%20ss%26word%3D%25%40&uurl=%25%40%25%40&os=%25%40&sc=%25n&t=1700000000"
              "&o=http%3A%2F%2Fcheck.example%2F");
}

TEST(WISPrLoginBodyTest, OtherPartnersTakeNoAddressValues) {
    BRQWISPr client(60);
    BRQPhoneBookDbRecord record = partner("NONE");
    record.setCustomizedProtocol("pccw");
    std::vector<std::string> values = {"left over"};
    EXPECT_EQ(client.filterParameter(&values, "http://gw/login?UURL=x", &record), 0);
    EXPECT_TRUE(values.empty());
}

}  // namespace
