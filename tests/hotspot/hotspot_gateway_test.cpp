#include "HotspotTest.h"

#include "HttpUtil.h"
#include "URLRequest.h"

#include "HotspotGatewayLoginForm.h"

#include <gtest/gtest.h>

namespace {

using hotspot_test::HotspotTest;

// The lab gateway turns away every login request that is not the smart client's, so the login
// tests can rely on it to check the request byte for byte.
TEST_F(HotspotTest, TheLabGatewayTurnsAwayLoginRequestsThatAreNotTheSmartClients) {
    gateway.addAccount("u@r", "p w");
    const lab::HotspotGatewayLoginForm form{"u@r", "p w", gateway.originatingServer()};
    struct Case {
        const char* name;
        std::string body;
        std::string userAgent;
        std::string contentType;
        int status;
        const char* problem;
    };
    const std::string good = form.body();
    const std::vector<Case> cases = {
        {"good", good, "CDMA+WLAN", "application/x-www-form-urlencoded", 200, nullptr},
        {"user agent", good, "Mozilla/5.0", "application/x-www-form-urlencoded", 400, "User-Agent is Mozilla/5.0"},
        {"content type", good, "CDMA+WLAN", "application/x-www-form-urlencoded; charset=utf-8", 400,
         "Content-Type is application/x-www-form-urlencoded; charset=utf-8"},
        {"space as plus", "button=Login&UserName=u%40r&Password=p+w&FNAME=0&OriginatingServer=" +
                              lab::HotspotGatewayLoginForm::encode(gateway.originatingServer()),
         "CDMA+WLAN", "application/x-www-form-urlencoded", 400,
         "form: the values are not encoded as the smart client encodes them"},
        {"fields out of order", "UserName=u%40r&button=Login", "CDMA+WLAN", "application/x-www-form-urlencoded", 400,
         "form: expected button at byte 0"},
        {"other originating server",
         lab::HotspotGatewayLoginForm{"u@r", "p w", "http://elsewhere.example/"}.body(), "CDMA+WLAN",
         "application/x-www-form-urlencoded", 400, "OriginatingServer is http://elsewhere.example/"},
    };
    std::size_t problems = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::URLRequest request(gateway.loginUrl());
        request.setHTTPMethod("POST");
        request.setHTTPBody(c.body);
        request.setValueForHTTPHeaderField(c.userAgent, "User-Agent");
        request.setValueForHTTPHeaderField(c.contentType, "Content-Type");
        const auto util = HttpUtil::create();
        util->DoHttpRequestAndWait(request);
        EXPECT_EQ(util->statusCode(), c.status);
        if (c.problem) {
            ASSERT_EQ(gateway.loginProblems().size(), ++problems);
            EXPECT_EQ(gateway.loginProblems().back(), c.problem);
        }
    }
    EXPECT_EQ(gateway.sessions(), 1);
    EXPECT_TRUE(gateway.internetOpen());
}

}  // namespace
