// The network-code check: subscriber number and network code read from the operator's page.

#include "BRQWISPr.h"
#include "HttpServer.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NetworkCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::loadText(R"({"roaming": {"networkCodeHost": "127.0.0.1:)" + std::to_string(server_.port()) + R"("}})");
    }

    void answer(const std::string& body) {
        server_.enqueue("GET", "/chk_networkcode", lab::Answer::make(200, body, "text/html"));
        server_.enqueue("GET", "/chk_networkcode", lab::Answer::make(200, body, "text/html"));
    }

    lab::HttpServer server_;
};

TEST_F(NetworkCodeTest, ReadsTheSubscriberAndTheNetworkCode) {
    struct Case {
        std::string body;
        std::string msisdn;
        bool roaming;
    };
    const Case cases[] = {
        {"<p>85298765432,45406</p>", "85298765432", true},
        {"id=85298765432,45403;", "85298765432", false},
        {"85298765432,45454", "85298765432", false},
        {"85298765432,4540", "85298765432", true},
        {"no number here", "", false},
        {"8529876543,45406", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer(c.body);
        std::string msisdn = "left over";
        EXPECT_EQ(BRQWISPr::getMSISDN(&msisdn), 200);
        EXPECT_EQ(msisdn, c.msisdn);
        EXPECT_EQ(BRQWISPr::isRoaming(), c.roaming);
    }
    const lab::RecordedRequest request = server_.requests().front();
    EXPECT_EQ(request.query, "service=iPhoneRoamingWiFi");
    EXPECT_EQ(request.header("User-Agent").value_or(""), "brisca");
}

}  // namespace
