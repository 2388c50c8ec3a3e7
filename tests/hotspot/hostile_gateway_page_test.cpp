#include "HotspotTest.h"

#include "Clock.h"
#include "URLRequest.h"

#include "HostilePages.h"
#include "HotspotGatewayPages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hotspot_test::HotspotTest;
using lab::HostilePages;
using Pages = lab::HotspotGatewayPages;

// Pages of a mebibyte, the most a gateway reply may hold, made of one opening repeated: a reader
// that starts over at each opening took minutes over such a page on the main thread. Each page
// ends with `ending`, so that it is exactly a mebibyte long.
std::string hostilePage(const std::string& unit, const std::string& ending = {}) {
    constexpr std::size_t kSize = fnd::URLRequest::kDefaultMaximumBodyLength;
    return HostilePages::repeated(unit, kSize - ending.size(), ending);
}

const std::string kMetaOpening = R"(<meta http-equiv="refresh" content=")";

class HostileGatewayPageTest : public HotspotTest {
protected:
    void SetUp() override {
        HotspotTest::SetUp();
        gateway.addAccount(kMobileLogin, kPassword);
        setAccount(kMobile, "bj", kPassword);
        start();
        recorder.clear();
    }
};

// The probe answered with a hostile page ends the login with the text of a page without block or
// redirect; one whose hostile part is followed by a redirect to the portal leads on to the login.
TEST_F(HostileGatewayPageTest, AHostileProbeAnswerEndsTheLoginWithItsText) {
    struct Case {
        const char* name;
        std::string page;
        std::string kind;  // of the login's last event of that kind ("text:", "login:")
        std::string last;
    };
    const std::string text = "text:";
    const std::string failed = "连接超时或热点维护中,请稍后重试(-3)";
    const std::vector<Case> cases = {
        {"xml declarations", hostilePage("<?xml ", ">"), text, failed},
        {"meta refresh openings", hostilePage(kMetaOpening, "\""), text, failed},
        {"script openings", hostilePage("<script>", ">"), text, failed},
        {"result code openings", hostilePage("<resultCode ", ">"), text, failed},
        {"meta refresh openings before a refresh to the portal",
         hostilePage(kMetaOpening, "\n" + kMetaOpening + "0;url=" + gateway.portalUrl() + "\">"), "login:", "1"},
        {"script openings before a script to the portal",
         hostilePage("<script>", "<script>window.location.href=\"" + gateway.portalUrl() + "\";</script>"), "login:", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.page.size(), fnd::URLRequest::kDefaultMaximumBodyLength);
        gateway.server().enqueue("GET", "/ppp.png", lab::Answer::make(200, c.page, "text/html"));
        recorder.clear();
        login();
        const std::vector<std::string> events = recorder.only(c.kind);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), c.last);
        if (wifi->connected()) logoff();
        EXPECT_FALSE(wifi->connected());
    }
}

// A logoff answered with a hostile page ends as a reply without block: the login stays and the
// person is asked to leave the network by hand.
TEST_F(HostileGatewayPageTest, AHostileLogoffAnswerEndsAsAReplyWithoutBlock) {
    for (const std::string& page : {hostilePage("<?xml ", ">"), hostilePage(kMetaOpening, "\"")}) {
        login();
        ASSERT_TRUE(wifi->connected());
        gateway.server().enqueue("GET", lab::HotspotGateway::kLogoffPath, lab::Answer::make(200, page, "text/html"));
        recorder.clear();
        logoff();
        EXPECT_TRUE(wifi->connected());
        EXPECT_EQ(recorder.only("text:").back(), "断开网络失败,可尝试手动关闭WiFi");
        gateway.server().enqueue("GET", lab::HotspotGateway::kLogoffPath, lab::Answer::make(200, Pages::logoffReply(150)));
        logoff();
        ASSERT_FALSE(wifi->connected());
    }
}

}  // namespace
