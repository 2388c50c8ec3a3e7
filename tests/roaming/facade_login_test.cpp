// Roaming logins through the facade against the lab partner gateway: the internet check, the
// portal's redirects to the login address, the partner's template posted, the polls, the saved
// session and the logoff with it.

#include "BRQSession.h"
#include "BRQSessionManager.h"
#include "BriscaResultCode.h"
#include "FileManager.h"
#include "HttpServer.h"
#include "PercentEncoding.h"
#include "Value.h"
#include "wispr_lab_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace roaming_login_test;
using ::testing::ElementsAre;

class FacadeLoginTest : public GatewayFixture {};

TEST_F(FacadeLoginTest, InternetAlreadyOpenNeedsNoLogin) {
    gateway_.setLoggedIn(true);
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::InternetReachable);
    EXPECT_THAT(requestedPaths(), ElementsAre("GET /check"));
    std::string sessionPath;
    ASSERT_EQ(BRQSessionManager::getSessionFilePath(&sessionPath), 0);
    EXPECT_FALSE(fnd::FileManager::exists(sessionPath));
}

TEST_F(FacadeLoginTest, FollowsThePortalToTheLoginAddressPostsTheTemplateAndPollsUntilFifty) {
    gateway_.setPolls(3);
    gateway_.setPollDelay(5);
    initialise();

    ASSERT_EQ(login(), BriscaResultCode::Success);

    EXPECT_THAT(requestedPaths(), ElementsAre("GET /check", "GET /portal", "GET /gateway", "POST /login", "GET /poll",
                                              "GET /poll", "GET /poll"));
    EXPECT_THAT(waits_, ElementsAre(5, 5, 5));
    EXPECT_TRUE(gateway_.loggedIn());

    // The partner's template, filled with the decorated user name, the password and the check
    // page, then the login address's own query.
    const std::vector<lab::RecordedRequest> requests = gateway_.server().requests();
    const lab::RecordedRequest& post = requests.at(3);
    EXPECT_EQ(post.query, "sid=7f3a&lang=en");
    EXPECT_EQ(post.body, "UserName=BRQ%2Ftraveller%40velantra&Password=secret&OriginatingServer=" +
                             fnd::PercentEncoding::encode(gateway_.url("/check")) + "&sid=7f3a&lang=en");
    EXPECT_EQ(post.header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
    for (const lab::RecordedRequest& request : requests) EXPECT_EQ(request.header("User-Agent").value_or(""), kUserAgent);

    BRQSession session;
    ASSERT_EQ(BRQSessionManager::getSession(&session), 0);
    EXPECT_EQ(session.ssid(), kSSID);
    EXPECT_EQ(session.logoffUrl(), gateway_.url("/logoff"));
    EXPECT_EQ(session.userAgent(), kUserAgent);
    EXPECT_EQ(session.userName(), kUserName);
    EXPECT_EQ(session.password(), "");
    EXPECT_DOUBLE_EQ(session.connectedTime(), fnd::Clock::now());

    fnd::Value collected;
    ASSERT_EQ(roaming_.getLoginCollectedInfo(&collected), 0);
    EXPECT_EQ(collected["LoginUrl"].string(), gateway_.loginUrl());
    EXPECT_EQ(collected["LocationName"].string(), lab::PartnerGateway::kLocationName);
}

TEST_F(FacadeLoginTest, TheSessionFileHoldsNoPassword) {
    initialise();
    ASSERT_EQ(login(), BriscaResultCode::Success);

    std::string sessionPath;
    ASSERT_EQ(BRQSessionManager::getSessionFilePath(&sessionPath), 0);
    const std::string stored = fnd::FileManager::readFile(sessionPath).value_or("");
    EXPECT_NE(stored.find(kUserName), std::string::npos);
    EXPECT_EQ(stored.find(kPassword), std::string::npos);
}

TEST_F(FacadeLoginTest, LoginAnsweredThroughARelativeRedirectIsRead) {
    gateway_.setLoginRedirected(true);
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::Success);
    EXPECT_THAT(requestedPaths(), ElementsAre("GET /check", "GET /portal", "GET /gateway", "POST /login", "GET /login-result"));
}

TEST_F(FacadeLoginTest, EachFetchTakesItsTimeOffTheLoginBudget) {
    // Two portal pages take 25 seconds each, so the login POST has 10 seconds left: an answer
    // after 11 seconds comes too late, and the fallback exchange makes the POST again.
    lab::HttpServer slow;
    slow.route("GET", "/hop1", [](const lab::RecordedRequest&) {
        fnd::Clock::advance(25);
        return lab::Answer::redirect(302, "/hop2");
    });
    slow.route("GET", "/hop2", [this](const lab::RecordedRequest&) {
        fnd::Clock::advance(25);
        return lab::Answer::redirect(302, gateway_.url(lab::PartnerGateway::kGatewayPath));
    });
    std::atomic<int> posts = 0;
    slow.route("POST", "/login", [&posts](const lab::RecordedRequest&) {
        if (++posts == 1) fnd::Clock::advance(11);
        return lab::Answer::make(200, lab::PartnerGateway::wisprBlock({{"MessageType", "120"}, {"ResponseCode", "50"}}));
    });
    gateway_.server().enqueue("GET", lab::PartnerGateway::kCheckPath, lab::Answer::redirect(302, slow.url("/hop1")));
    gateway_.server().enqueue("GET", lab::PartnerGateway::kGatewayPath,
                              lab::Answer::make(200, lab::PartnerGateway::wisprBlock({{"MessageType", "100"},
                                                                                      {"LoginURL", slow.url("/login")}})));
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::Success);
    EXPECT_EQ(posts.load(), 2);
}

TEST_F(FacadeLoginTest, PartnerWhoseLoginAddressFragmentMatchesTakesTheLogin) {
    phoneBook_ = seed::PhoneBookBuilder();
    seed::PhoneBookPartner other = partner();
    other.loginURLSubstr = "login.other.example";
    phoneBook_.addPartner(other);
    seed::PhoneBookPartner matching = partner();
    matching.loginSettings = "CustomerID=5102;UserNameSuffix=.metro;UserNameFormat=SUFFIX;"
                             "WISPrLoginParameters=UserName=%s&Password=%s;UserAgent=Metro/1.0";
    matching.loginURLSubstr = "|nothing-here|" + gateway_.url(lab::PartnerGateway::kLoginPath).substr(7);
    phoneBook_.addPartner(matching);
    gateway_.setCredentials(std::string(kUserName) + ".metro", kPassword);
    initialise();

    ASSERT_EQ(login(), BriscaResultCode::Success);
    EXPECT_EQ(gateway_.lastLoginForm()->at("UserName"), std::string(kUserName) + ".metro");
    EXPECT_EQ(gateway_.server().requests().at(3).header("User-Agent").value_or(""), "Metro/1.0");
    BRQSession session;
    ASSERT_EQ(BRQSessionManager::getSession(&session), 0);
    EXPECT_EQ(session.userAgent(), "Metro/1.0");
}

TEST_F(FacadeLoginTest, PartnerWithCustomer5577PostsThroughTheConnectionWithItsOwnLimit) {
    // The login budget is 5 seconds; the POST's answer takes 6. The connection's own 60 seconds
    // wait for it, where the budgeted stream exchange would have given up and posted again.
    phoneBook_ = seed::PhoneBookBuilder();
    seed::PhoneBookPartner p = partner();
    p.loginSettings = std::string("CustomerID=5577;UserNamePrefix=") + kPrefix +
                      ";UserNameFormat=PREFIX;WISPrLoginParameters=UserName=%s&Password=%s;UserAgent=" + kUserAgent;
    phoneBook_.addPartner(p);
    lab::HttpServer slow;
    std::atomic<int> posts = 0;
    slow.route("POST", "/login", [&posts](const lab::RecordedRequest&) {
        ++posts;
        fnd::Clock::advance(6);
        return lab::Answer::make(200, lab::PartnerGateway::wisprBlock({{"MessageType", "120"}, {"ResponseCode", "50"}}));
    });
    gateway_.server().enqueue("GET", lab::PartnerGateway::kGatewayPath,
                              lab::Answer::make(200, lab::PartnerGateway::wisprBlock({{"MessageType", "100"},
                                                                                      {"LoginURL", slow.url("/login")}})));
    ASSERT_EQ(roaming_.setOptionWithInt(BriscaWifiRoaming::OptionLoginTimeout, 5), 0);
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::Success);
    EXPECT_EQ(posts.load(), 1);
}

TEST_F(FacadeLoginTest, PollDelaysOutsideOneToNineteenSecondsAreNotWaitedFor) {
    struct Case {
        int delay;
        std::vector<int> waits;
    };
    for (const Case& c : {Case{0, {}}, Case{20, {}}, Case{1, {1, 1}}, Case{19, {19, 19}}}) {
        SCOPED_TRACE(c.delay);
        gateway_.setPolls(2);
        gateway_.setPollDelay(c.delay);
        gateway_.setLoggedIn(false);
        waits_.clear();
        initialise();
        EXPECT_EQ(login(), BriscaResultCode::Success);
        EXPECT_EQ(waits_, c.waits);
        roaming_.moduleRelease();
    }
}

TEST_F(FacadeLoginTest, LogoffWithTheSavedSessionClearsIt) {
    initialise();
    ASSERT_EQ(login(), BriscaResultCode::Success);

    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::Success);
    EXPECT_FALSE(gateway_.loggedIn());
    BRQSession session;
    EXPECT_EQ(BRQSessionManager::getSession(&session), BriscaResultCode::NoSavedSession);
    const lab::RecordedRequest logoff = gateway_.server().requests().back();
    EXPECT_EQ(logoff.path, "/logoff");
    EXPECT_EQ(logoff.header("User-Agent").value_or(""), kUserAgent);
}

TEST_F(FacadeLoginTest, LogoffAfterARestartUsesTheSavedSession) {
    initialise();
    ASSERT_EQ(login(), BriscaResultCode::Success);
    // A new process: the facade starts again without a WISPr client.
    ASSERT_EQ(roaming_.moduleRelease(), 0);
    initialise();

    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::Success);
    EXPECT_FALSE(gateway_.loggedIn());
}

TEST_F(FacadeLoginTest, SecondLoginReplacesTheSession) {
    initialise();
    ASSERT_EQ(login(), BriscaResultCode::Success);
    gateway_.setLoggedIn(false);
    fnd::Clock::advance(30);
    ASSERT_EQ(login(), BriscaResultCode::Success);

    BRQSession session;
    ASSERT_EQ(BRQSessionManager::getSession(&session), 0);
    EXPECT_DOUBLE_EQ(session.connectedTime(), fnd::Clock::now());
}

TEST_F(FacadeLoginTest, AbortAfterTheActivationIsConfirmed) {
    initialise();
    ASSERT_EQ(login(), BriscaResultCode::Success);

    EXPECT_EQ(roaming_.loginAbort(), BriscaResultCode::Success);
    EXPECT_EQ(gateway_.server().requests().back().path, "/abort");
}

TEST_F(FacadeLoginTest, AbortAnswersAreMappedToTheirCodes) {
    struct Case {
        std::string code;
        int result;
    };
    initialise();
    ASSERT_EQ(login(), BriscaResultCode::Success);
    for (const Case& c : {Case{"151", 0}, Case{"50", 50}, Case{"255", 255}, Case{"152", 1000}}) {
        SCOPED_TRACE(c.code);
        gateway_.server().enqueue("GET", "/abort",
                                  lab::Answer::make(200, lab::PartnerGateway::wisprBlock({{"MessageType", "150"}, {"ResponseCode", c.code}})));
        EXPECT_EQ(roaming_.loginAbort(), c.result);
    }
}

}  // namespace
