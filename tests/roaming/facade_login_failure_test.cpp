// Each failure of a roaming login, logoff and abort through the facade, with its code.

#include "BRQSession.h"
#include "BRQSessionManager.h"
#include "BriscaResultCode.h"
#include "HttpServer.h"
#include "LabCA.h"
#include "LoopbackPort.h"
#include "wispr_lab_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace roaming_login_test;
using lab::Answer;
using lab::PartnerGateway;

class FacadeLoginFailureTest : public GatewayFixture {
protected:
    // A gateway page whose block names `loginUrl` and no abort address.
    Answer gatewayPage(const std::string& loginUrl) const {
        return Answer::make(200, PartnerGateway::wisprBlock({{"MessageType", "100"}, {"ResponseCode", "0"}, {"LoginURL", loginUrl}}),
                            "text/html");
    }

    void saveSession(const std::string& logoffUrl) {
        BRQSession session;
        session.setSsid(kSSID);
        session.setLogoffUrl(logoffUrl);
        session.setUserAgent(kUserAgent);
        session.setUserName(kUserName);
        ASSERT_EQ(BRQSessionManager::saveSession(&session), 0);
    }
};

TEST_F(FacadeLoginFailureTest, RefusalsOfTheGatewayArePassedOn) {
    initialise();
    gateway_.setCredentials("someone-else", kPassword);
    EXPECT_EQ(login(), BriscaResultCode::WISPrLoginRejected);
    gateway_.setCredentials(std::string(kPrefix) + kUserName, kPassword);

    for (int code : {102, 255}) {
        SCOPED_TRACE(code);
        gateway_.setLoginResponseCode(code);
        EXPECT_EQ(login(), code);
    }
    gateway_.setLoginResponseCode(300);
    EXPECT_EQ(login(), BriscaResultCode::InvalidWISPrReply);

    BRQSession session;
    EXPECT_EQ(BRQSessionManager::getSession(&session), BriscaResultCode::NoSavedSession);
}

TEST_F(FacadeLoginFailureTest, StillPendingAfterTheFifthPollIsAnUnusableReply) {
    gateway_.setPolls(10);
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::InvalidWISPrReply);
    EXPECT_EQ(gateway_.pollsServed(), 5);
}

TEST_F(FacadeLoginFailureTest, PollAnswerWithoutBlockIsAnUnusableReply) {
    gateway_.setPolls(2);
    gateway_.server().enqueue("GET", PartnerGateway::kPollPath, Answer::make(200, "<html>busy</html>", "text/html"));
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::InvalidWISPrReply);
}

TEST_F(FacadeLoginFailureTest, CheckPageThatDoesNotAnswerLeavesNoLoginAddress) {
    const test_support::LoopbackPort refusing;  // bound, never listening, held to the end
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/check";
    phoneBook_ = seed::PhoneBookBuilder();
    seed::PhoneBookPartner p = partner();
    p.checkingPage = unreachable;
    phoneBook_.addPartner(p);
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::NoLoginUrl);
}

TEST_F(FacadeLoginFailureTest, SSIDOutsideThePhoneBookFailsWithTheLookupsCode) {
    initialise();
    EXPECT_EQ(roaming_.loginWithSSID("Unknown-Net", kUserName, kPassword), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(gateway_.server().requests().front().header("User-Agent").value_or(""), "brisca");
}

TEST_F(FacadeLoginFailureTest, PortalThatLeadsNowhereLeavesNoLoginAddress) {
    gateway_.server().enqueue("GET", PartnerGateway::kGatewayPath, Answer::make(200, "<html>no way on</html>", "text/html"));
    initialise();
    EXPECT_EQ(login(), BriscaResultCode::NoLoginUrl);
}

TEST_F(FacadeLoginFailureTest, PortalLoopEndsAfterElevenPages) {
    for (int i = 0; i < 20; ++i) gateway_.server().enqueue("GET", PartnerGateway::kPortalPath, Answer::redirect(302, PartnerGateway::kPortalPath));
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::NoLoginUrl);
    // The check, then eleven activation pages.
    EXPECT_EQ(gateway_.server().requestCount(), 12u);
}

TEST_F(FacadeLoginFailureTest, LoginAnswerWithoutBlockOrRedirectIsAGeneralFailure) {
    gateway_.server().enqueue("POST", PartnerGateway::kLoginPath, Answer::make(200, "<html>thanks</html>", "text/html"));
    initialise();
    EXPECT_EQ(login(), BriscaResultCode::GeneralFailure);
}

TEST_F(FacadeLoginFailureTest, RedirectChainAfterTheLoginPostIsBounded) {
    gateway_.server().enqueue("POST", PartnerGateway::kLoginPath, Answer::redirect(302, "/bounce"));
    gateway_.server().route("GET", "/bounce", [](const lab::RecordedRequest&) { return Answer::redirect(302, "/bounce"); });
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::GeneralFailure);
    EXPECT_EQ(gateway_.server().requestCount(), 4u + BRQWISPr::kMaximumRedirects);
}

TEST_F(FacadeLoginFailureTest, LoginReplyOfAnUnknownKindIsUnusable) {
    gateway_.server().enqueue("POST", PartnerGateway::kLoginPath,
                              Answer::make(200, PartnerGateway::wisprBlock({{"MessageType", "999"}, {"ResponseCode", "50"}})));
    initialise();
    EXPECT_EQ(login(), BriscaResultCode::InvalidWISPrReply);

    gateway_.server().enqueue("POST", PartnerGateway::kLoginPath,
                              Answer::make(200, PartnerGateway::wisprBlock({{"MessageType", "130"}, {"ResponseCode", "50"}})));
    EXPECT_EQ(login(), BriscaResultCode::InvalidWISPrReply);
}

TEST_F(FacadeLoginFailureTest, LoginPostGoesOnlyToAGatewayWithATrustedCertificate) {
    for (const lab::CertificateFiles* leaf : {&lab::LabCA::shared().wrongHostLeaf(), &lab::LabCA::shared().expiredLeaf()}) {
        lab::HttpServer untrusted(*leaf);
        gateway_.server().enqueue("GET", PartnerGateway::kGatewayPath, gatewayPage(untrusted.url("/login")));
        initialise();

        EXPECT_EQ(login(), BriscaResultCode::GeneralFailure);
        // Neither the stream exchange nor its fallback got past the TLS handshake.
        EXPECT_EQ(untrusted.requestCount(), 0u);
        roaming_.moduleRelease();
    }
}

TEST_F(FacadeLoginFailureTest, LoginToAGatewayWithATrustedCertificateWorks) {
    lab::PartnerGateway secure(lab::LabCA::shared().validLeaf());
    secure.setCredentials(std::string(kPrefix) + kUserName, kPassword);
    gateway_.server().enqueue("GET", PartnerGateway::kGatewayPath, gatewayPage(secure.url(PartnerGateway::kLoginPath)));
    initialise();

    EXPECT_EQ(login(), BriscaResultCode::Success);
    EXPECT_TRUE(secure.lastLoginForm().has_value());
}

TEST_F(FacadeLoginFailureTest, CallsBeforeInitialisationOrWithoutArguments) {
    EXPECT_EQ(login(), BriscaResultCode::NotInitialized);
    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::NotInitialized);
    EXPECT_EQ(roaming_.loginAbort(), BriscaResultCode::NotInitialized);
    initialise();
    EXPECT_EQ(roaming_.loginWithSSID(kSSID, kUserName, ""), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(roaming_.loginWithSSID("", kUserName, kPassword), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(gateway_.server().requestCount(), 0u);
}

TEST_F(FacadeLoginFailureTest, LogoffFailures) {
    initialise();
    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::GeneralFailure);  // no session

    saveSession("");
    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::NoLogoffUrl);

    saveSession(gateway_.url(PartnerGateway::kLogoffPath));
    gateway_.server().enqueue("GET", PartnerGateway::kLogoffPath,
                              Answer::make(200, PartnerGateway::wisprBlock({{"MessageType", "130"}, {"ResponseCode", "255"}})));
    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::GeneralFailure);
    BRQSession kept;
    EXPECT_EQ(BRQSessionManager::getSession(&kept), 0);

    gateway_.server().enqueue("GET", PartnerGateway::kLogoffPath, Answer::make(200, "<html>bye</html>", "text/html"));
    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::GeneralFailure);

    gateway_.server().route("GET", "/elsewhere", [](const lab::RecordedRequest&) { return Answer::redirect(302, "/elsewhere"); });
    gateway_.server().enqueue("GET", PartnerGateway::kLogoffPath, Answer::redirect(302, "/elsewhere"));
    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::GeneralFailure);
    EXPECT_EQ(BRQSessionManager::getSession(&kept), 0);
}

TEST_F(FacadeLoginFailureTest, LogoffFollowsRedirectsToTheBlock) {
    initialise();
    saveSession(gateway_.url(PartnerGateway::kLogoffPath));
    gateway_.server().enqueue("GET", PartnerGateway::kLogoffPath, Answer::redirect(302, "/logoff-done"));
    gateway_.server().route("GET", "/logoff-done", [](const lab::RecordedRequest&) {
        return Answer::make(200, PartnerGateway::wisprBlock({{"MessageType", "130"}, {"ResponseCode", "150"}}));
    });

    EXPECT_EQ(roaming_.logoff(), BriscaResultCode::Success);
    BRQSession session;
    EXPECT_EQ(BRQSessionManager::getSession(&session), BriscaResultCode::NoSavedSession);
}

TEST_F(FacadeLoginFailureTest, AbortWithoutActivationOrAbortAddress) {
    initialise();
    EXPECT_EQ(roaming_.loginAbort(), BriscaResultCode::GeneralFailure);  // no login yet

    gateway_.setLoggedIn(true);
    ASSERT_EQ(login(), BriscaResultCode::InternetReachable);
    EXPECT_EQ(roaming_.loginAbort(), BriscaResultCode::GeneralFailure);  // no activation ran

    gateway_.setLoggedIn(false);
    gateway_.server().enqueue("GET", PartnerGateway::kGatewayPath, gatewayPage(gateway_.url(PartnerGateway::kLoginPath)));
    ASSERT_EQ(login(), BriscaResultCode::Success);
    EXPECT_EQ(roaming_.loginAbort(), BriscaResultCode::NoAbortUrl);
}

}  // namespace
