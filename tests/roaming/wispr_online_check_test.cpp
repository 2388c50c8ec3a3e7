// The internet check before a login: the partner's check page, its further pages, the phone
// book's and the configuration store's defaults, and the airport network's redirect-following check.

#include "BRQOnlineCheckResult.h"
#include "BRQWISPr.h"
#include "BriscaResultCode.h"
#include "HttpServer.h"
#include "LoopbackPort.h"
#include "wispr_lab_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace roaming_login_test;
using lab::Answer;

Answer page(const std::string& text) {
    return Answer::make(200, "<html><title>" + text + "</title></html>", "text/html");
}

class OnlineCheckTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        deadPage_ = "http://127.0.0.1:" + std::to_string(unreachable_.port()) + "/dead";
        pages_.route("GET", "/online", [](const lab::RecordedRequest&) { return page("Welcome Online"); });
        pages_.route("GET", "/captive", [](const lab::RecordedRequest&) { return page("Please log in"); });
    }

    // Replaces the phone book's partner for kSSID.
    void partnerChecks(const std::string& checkingPage, const std::string& furtherPages) {
        phoneBook_ = seed::PhoneBookBuilder();
        seed::PhoneBookPartner p = partner();
        p.checkingPage = checkingPage;
        p.checkingPageContent = "WELCOME ONLINE";
        p.networkSettings = furtherPages.empty() ? std::string() : "CheckingPage=" + furtherPages;
        phoneBook_.addPartner(p);
    }

    // Bound and never listening for the whole test: its port refuses connections, and no other
    // program can take it meanwhile.
    test_support::LoopbackPort unreachable_;
    lab::HttpServer pages_;
    std::string deadPage_;
};

TEST_F(OnlineCheckTest, PartnersCheckPageDecides) {
    partnerChecks(pages_.url("/online"), "");
    initialise();
    const BRQOnlineCheckResult online = BRQWISPr::isInternetOnline(kSSID);
    EXPECT_EQ(online.status, "ONLINE");
    EXPECT_EQ(online.page, pages_.url("/online"));
    EXPECT_NE(online.body.find("Welcome Online"), std::string::npos);
    EXPECT_EQ(pages_.requests().at(0).header("User-Agent").value_or(""), kUserAgent);

    partnerChecks(pages_.url("/captive"), "");
    initialise();
    EXPECT_EQ(BRQWISPr::isInternetOnline(kSSID).status, "OFFLINE");
}

TEST_F(OnlineCheckTest, FurtherPagesAreTriedInOrderWhenTheFirstDoesNotAnswer) {
    partnerChecks(deadPage_, deadPage_ + "^WELCOME ONLINE;" + pages_.url("/online") + "^WELCOME ONLINE;" +
                                 pages_.url("/captive") + "^X");
    initialise();
    const BRQOnlineCheckResult result = BRQWISPr::isInternetOnline(kSSID);
    EXPECT_EQ(result.status, "ONLINE");
    EXPECT_EQ(result.page, pages_.url("/online"));
    EXPECT_EQ(pages_.requestCount(), 1u);

    partnerChecks(deadPage_, deadPage_ + "^A;" + deadPage_ + "2^B");
    initialise();
    const BRQOnlineCheckResult failed = BRQWISPr::isInternetOnline(kSSID);
    EXPECT_EQ(failed.status, "ERROR");
    EXPECT_EQ(failed.page, deadPage_ + "2");
}

TEST_F(OnlineCheckTest, WithoutFurtherPagesThePhoneBooksDefaultPageIsChecked) {
    partnerChecks(deadPage_, "");
    phoneBook_.setConfig("DefaultCheckingPage", pages_.url("/online"));
    phoneBook_.setConfig("DefaultCheckingContent", "WELCOME ONLINE");
    initialise();

    EXPECT_EQ(BRQWISPr::isInternetOnline(kSSID).status, "ONLINE");
    EXPECT_EQ(pages_.requests().at(0).header("User-Agent").value_or(""), "brisca");
}

TEST_F(OnlineCheckTest, SSIDWithoutPartnerUsesTheConfigurationDefaults) {
    config_ = seed::ConfigStoreBuilder();
    config_.set("DefaultCheckingPage", pages_.url("/online"));
    config_.set("DefaultCheckingPageContent", "WELCOME ONLINE");
    initialise();

    const BRQOnlineCheckResult result = BRQWISPr::isInternetOnline("Elsewhere");
    EXPECT_EQ(result.status, "ONLINE");
    EXPECT_EQ(result.page, pages_.url("/online"));
    EXPECT_EQ(pages_.requests().at(0).header("User-Agent").value_or(""), "brisca");
}

TEST_F(OnlineCheckTest, WithoutConfigurationDefaultsTheDeploymentsPageIsChecked) {
    config_ = seed::ConfigStoreBuilder();
    config_.set("DefaultCheckingPage", pages_.url("/captive"));  // its keyword is missing
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C",
                                            "defaultCheckingPage": ")" + pages_.url("/online") + R"(",
                                            "defaultCheckingPageContent": "WELCOME ONLINE"}})");
    initialise();

    const BRQOnlineCheckResult result = BRQWISPr::isInternetOnline("Elsewhere");
    EXPECT_EQ(result.status, "ONLINE");
    EXPECT_EQ(result.page, pages_.url("/online"));
}

TEST_F(OnlineCheckTest, KeywordIsSearchedUnchangedInTheUpperCasedPage) {
    struct Case {
        std::string keyword;
        std::string status;
    };
    for (const Case& c : {Case{"WELCOME ONLINE", "ONLINE"}, Case{"Welcome Online", "OFFLINE"}, Case{"", "OFFLINE"}}) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(BRQWISPr::checkInternetWithField(pages_.url("/online"), c.keyword, "agent").status, c.status);
    }
    const BRQOnlineCheckResult none = BRQWISPr::checkInternetWithField(deadPage_, "X", "agent");
    EXPECT_EQ(none.status, "ERROR");
    EXPECT_EQ(none.body, "");
    EXPECT_EQ(none.page, deadPage_);
}

class AirportCheckTest : public OnlineCheckTest {
protected:
    void airportPartner(const std::string& checkingPage) {
        phoneBook_ = seed::PhoneBookBuilder();
        seed::PhoneBookPartner p = partner();
        p.ssid = BRQWISPr::kAirportSSID;
        p.checkingPage = checkingPage;
        phoneBook_.addPartner(p);
        initialise();
    }
};

TEST_F(AirportCheckTest, FollowsRedirectsUntilAPageWithoutWISPrBlock) {
    pages_.route("GET", "/hop", [](const lab::RecordedRequest&) { return Answer::redirect(302, "/online"); });
    airportPartner(pages_.url("/hop"));

    const BRQOnlineCheckResult result = BRQWISPr::isInternetOnline("nrt-airport");
    EXPECT_EQ(result.status, "ONLINE");
    EXPECT_EQ(result.page, pages_.url("/hop"));
    EXPECT_EQ(result.body, "");
    EXPECT_EQ(pages_.requestCount(), 2u);
}

TEST_F(AirportCheckTest, WISPrBlockOrNoAnswerMeansOffline) {
    pages_.route("GET", "/wispr", [](const lab::RecordedRequest&) {
        return Answer::make(200, "<wispaccessgatewayparam/>", "text/html");
    });
    airportPartner(pages_.url("/wispr"));
    EXPECT_EQ(BRQWISPr::isInternetOnline(BRQWISPr::kAirportSSID).status, "OFFLINE");

    airportPartner(deadPage_);
    EXPECT_EQ(BRQWISPr::isInternetOnline(BRQWISPr::kAirportSSID).status, "OFFLINE");
}

TEST_F(AirportCheckTest, LoginStartsTheActivationAtTheCheckingPage) {
    // The airport check does not read meta refreshes, so this portal redirects by HTTP.
    for (int i = 0; i < 2; ++i) {
        gateway_.server().enqueue("GET", lab::PartnerGateway::kPortalPath, Answer::redirect(302, lab::PartnerGateway::kGatewayPath));
    }
    airportPartner(gateway_.url(lab::PartnerGateway::kCheckPath));

    EXPECT_EQ(roaming_.loginWithSSID(BRQWISPr::kAirportSSID, kUserName, kPassword), BriscaResultCode::Success);
    // The check follows the portal to the block; the activation starts over at the check page.
    EXPECT_THAT(requestedPaths(), ::testing::ElementsAre("GET /check", "GET /portal", "GET /gateway", "GET /check",
                                                         "GET /portal", "GET /gateway", "POST /login"));
}

TEST_F(AirportCheckTest, ActivationFromTheCheckingPageEndsAfterTenPages) {
    pages_.route("GET", "/loop", [](const lab::RecordedRequest&) { return Answer::redirect(302, "/loop"); });
    airportPartner(pages_.url("/loop"));

    EXPECT_EQ(roaming_.loginWithSSID(BRQWISPr::kAirportSSID, kUserName, kPassword), BriscaResultCode::NoLoginUrl);
    // The check gives up after its own bound of redirects, then ten activation pages.
    EXPECT_EQ(pages_.requestCount(), 1u + BRQWISPr::kMaximumRedirects + 10u);
}

}  // namespace
