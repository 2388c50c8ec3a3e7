#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "CHttpHeaderCollection.h"
#include "LabCA.h"
#include "WisprGateway.h"
#include "WisprGatewayPages.h"
#include "transport_test_support.h"

namespace {

using namespace std::chrono_literals;
using lab::WisprGateway;
using lab::WisprGatewayPages;
using test_support::spinUntil;
using transport_test::HttpRecorder;

struct Reply {
    int code = 0;
    std::string body;
    std::string location;
    std::string refresh;
    std::string ending;
};

// The lab's WISPr gateway seen through the engine's HTTP client.
class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        test_support::ignoreBrokenPipes();
        transport_test::trustLabCA();
    }

    Reply fetch(const std::string& url, const std::string& body = {}, bool post = false)
    {
        HttpRecorder recorder;
        CHttpClient client(&recorder);
        client.GetRequestHeaders()->Insert("User-Agent", "PelorusConnect");
        const int started = post ? client.PostUrl(url.c_str(), body.data(), int(body.size())) : client.GetUrl(url.c_str());
        EXPECT_EQ(started, 0) << url;
        EXPECT_TRUE(spinUntil([&] { return recorder.ended(); })) << url;
        Reply reply;
        reply.code = client.GetHttpCode();
        reply.body = recorder.body;
        reply.location = client.GetResponseHeaders()->GetHeaderValue("Location");
        reply.refresh = client.GetResponseHeaders()->GetHeaderValue("Refresh");
        reply.ending = recorder.events.empty() ? "" : recorder.events.back();
        return reply;
    }

    Reply login(const std::string& user, const std::string& password)
    {
        const std::string body = "button=Login&UserName=" + CHttpClient::UrlEncode(user) + "&Password=" +
                                 CHttpClient::UrlEncode(password) + "&FNAME=0&OriginatingServer=" +
                                 CHttpClient::UrlEncode(gateway.probeUrl() + "/");
        return fetch(gateway.url(WisprGateway::kLoginPath), body, true);
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    test_support::TemporaryHome home;
    WisprGateway gateway{lab::LabCA::shared()};
};

TEST_F(GatewayTest, TheProbeAnswersAsItsStyleSaysUntilALoginSucceeds)
{
    const std::string portal = gateway.url(WisprGateway::kPortalPath);
    const Reply page = fetch(gateway.probeUrl());
    EXPECT_EQ(page.code, 200);
    EXPECT_TRUE(has(page.body, "<Redirect>")) << page.body;
    EXPECT_TRUE(has(page.body, "<LoginURL>" + gateway.url(WisprGateway::kLoginPath) + "</LoginURL>"));
    EXPECT_TRUE(has(page.body, "<MessageType>100</MessageType>"));

    gateway.setProbeStyle(WisprGateway::ProbeStyle::Location);
    const Reply moved = fetch(gateway.probeUrl());
    EXPECT_EQ(moved.code, 302);
    EXPECT_EQ(moved.location, portal);

    gateway.setProbeStyle(WisprGateway::ProbeStyle::Refresh);
    EXPECT_EQ(fetch(gateway.probeUrl()).refresh, "0; url=" + portal);

    gateway.setProbeStyle(WisprGateway::ProbeStyle::MetaRefresh);
    EXPECT_TRUE(has(fetch(gateway.probeUrl()).body, "<meta http-equiv=\"refresh\" content=\"0; url=" + portal + "\">"));

    gateway.setProbeStyle(WisprGateway::ProbeStyle::Proxy);
    const Reply proxy = fetch(gateway.probeUrl());
    EXPECT_TRUE(has(proxy.body, "<Proxy>"));
    EXPECT_TRUE(has(proxy.body, "<NextURL>" + portal + "</NextURL>"));

    EXPECT_TRUE(has(fetch(portal).body, "<Redirect>"));

    ASSERT_TRUE(has(login("alice", "secret").body, "<ResponseCode>50</ResponseCode>"));
    EXPECT_EQ(fetch(gateway.probeUrl()).body, WisprGatewayPages::openPage());
    EXPECT_EQ(fetch(portal).body, WisprGatewayPages::openPage());
}

TEST_F(GatewayTest, ALoginOverTlsIsAcceptedForAKnownAccountAndEndedByTheLogoff)
{
    gateway.addAccount("pre-alice@lab", "p&ss word");
    gateway.setLoginOverTls(true);
    const std::string loginUrl = gateway.url(WisprGateway::kLoginPath, true);
    EXPECT_TRUE(has(fetch(gateway.probeUrl()).body, "<LoginURL>" + loginUrl + "</LoginURL>"));

    const std::string body = "button=Login&UserName=pre-alice%40lab&Password=p%26ss+word&FNAME=0";
    const Reply reply = fetch(loginUrl, body, true);
    EXPECT_TRUE(has(reply.body, "<AuthenticationReply>"));
    EXPECT_TRUE(has(reply.body, "<ResponseCode>50</ResponseCode>"));
    EXPECT_TRUE(has(reply.body, "<LogoffURL>" + gateway.url(WisprGateway::kLogoffPath, true) + "</LogoffURL>"));
    EXPECT_TRUE(gateway.loggedIn());
    EXPECT_EQ(gateway.loggedInUser(), "pre-alice@lab");

    const Reply logoff = fetch(gateway.url(WisprGateway::kLogoffPath, true));
    EXPECT_TRUE(has(logoff.body, "<LogoffReply>"));
    EXPECT_TRUE(has(logoff.body, "<ResponseCode>150</ResponseCode>"));
    EXPECT_FALSE(gateway.loggedIn());
    EXPECT_TRUE(has(fetch(gateway.probeUrl()).body, "<Redirect>"));

    const std::vector<lab::WisprGatewayRequest> requests = gateway.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[1].tls);
    EXPECT_EQ(requests[1].request.method, "POST");
    EXPECT_EQ(requests[1].request.body, body);
    EXPECT_EQ(requests[1].request.header("User-Agent"), "PelorusConnect");
}

TEST_F(GatewayTest, OtherCredentialsAreRefusedWithTheRefusalCode)
{
    gateway.addAccount("alice", "secret");
    EXPECT_TRUE(has(login("alice", "wrong").body, "<ResponseCode>100</ResponseCode>"));
    gateway.setRefusalCode(255);
    EXPECT_TRUE(has(login("bob", "secret").body, "<ResponseCode>255</ResponseCode>"));
    EXPECT_FALSE(gateway.loggedIn());
}

TEST_F(GatewayTest, APendingLoginIsDecidedByTheLastPoll)
{
    gateway.setPendingPolls(2, 5);
    const Reply pending = login("alice", "secret");
    EXPECT_TRUE(has(pending.body, "<ResponseCode>201</ResponseCode>"));
    EXPECT_TRUE(has(pending.body, "<LoginResultsURL>" + gateway.url(WisprGateway::kPollPath) + "</LoginResultsURL>"));
    EXPECT_TRUE(has(pending.body, "<Delay>5</Delay>"));
    EXPECT_FALSE(gateway.loggedIn());

    const Reply first = fetch(gateway.url(WisprGateway::kPollPath));
    EXPECT_TRUE(has(first.body, "<AuthenticationPollReply>"));
    EXPECT_TRUE(has(first.body, "<ResponseCode>201</ResponseCode>"));
    const Reply second = fetch(gateway.url(WisprGateway::kPollPath));
    EXPECT_TRUE(has(second.body, "<ResponseCode>50</ResponseCode>"));
    EXPECT_TRUE(has(second.body, "<LogoffURL>"));
    EXPECT_TRUE(gateway.loggedIn());

    EXPECT_TRUE(has(fetch(gateway.url(WisprGateway::kPollPath)).body, "<ResponseCode>100</ResponseCode>"));
    EXPECT_TRUE(has(fetch(gateway.url(WisprGateway::kAbortPath)).body, "<ResponseCode>151</ResponseCode>"));
}

TEST_F(GatewayTest, ScriptedAnswersComeFirstAndAnAnswerWithoutLengthEndsWithTheClose)
{
    // Without Content-Length only the server's close ends the body.
    gateway.enqueue("/", WisprGatewayPages::response(200, {}, "<p>scripted</p>", false));
    gateway.enqueue(WisprGateway::kLoginPath, std::vector<std::string>{});
    const Reply scripted = fetch(gateway.probeUrl());
    EXPECT_EQ(scripted.body, "<p>scripted</p>");
    EXPECT_EQ(scripted.ending, "completed");

    EXPECT_EQ(login("alice", "secret").ending, "error") << "closed unanswered";
    EXPECT_TRUE(has(fetch(gateway.probeUrl()).body, "<Redirect>")) << "the default answers again";
}

TEST_F(GatewayTest, TlsAnswersMayComeInManyRecords)
{
    const std::string body = std::string(3000, 'a') + std::string(3000, 'b');
    gateway.enqueue("/records", std::vector<std::string>{"HTTP/1.0 200 OK\r\n", "Content-Length: 6000\r\n\r\n",
                                                          body.substr(0, 3000), body.substr(3000)});
    const Reply reply = fetch(gateway.url("/records", true));
    EXPECT_EQ(reply.code, 200);
    EXPECT_EQ(reply.body, body);
}

}  // namespace
