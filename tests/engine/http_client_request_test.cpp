#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CHttpClient.h"
#include "CHttpHeaderCollection.h"
#include "HttpUrlCoding.h"
#include "Paths.h"
#include "fixtures/EngineLogSupport.h"
#include "RawTcpServer.h"
#include "transport_test_support.h"

namespace {

using test_support::serveReady;
using test_support::spinUntil;
using transport_test::HttpRecorder;

class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        test_support::ignoreBrokenPipes();
        transport_test::trustLabCA();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
    std::string hostField() const { return "127.0.0.1:" + std::to_string(server.port()); }

    // The server reads `expected.size()` bytes, answers and closes; returns what it received.
    std::string exchange(CHttpClient& client, const std::string& expected,
                         const std::function<int(CHttpClient&)>& start)
    {
        server.enqueue(lab::RawReply{{}, expected.size(), {"HTTP/1.0 200 OK\r\n\r\nok"}, false});
        recorder.events.clear();
        EXPECT_EQ(start(client), 0);
        EXPECT_TRUE(spinUntil([&] { return recorder.ended(); }));
        EXPECT_EQ(recorder.events.back(), "completed");
        const std::vector<std::string> received = server.received();
        return received.empty() ? std::string() : received.back();
    }

    static void addWisprHeaders(CHttpClient& client)
    {
        client.GetRequestHeaders()->Insert("User-Agent", "PelorusConnect");
        client.GetRequestHeaders()->Insert("Pragma", "no-cache");
        client.GetRequestHeaders()->Insert("Cache-Control", "no-cache");
    }

    test_support::TemporaryHome home;
    engine_test::EngineLogInDocuments log;
    lab::RawTcpServer server;
    HttpRecorder recorder;
};

TEST_F(HttpRequestTest, AWisprGetCarriesItsHeadersInByteOrderAndFourBytesAfterTheBlankLine)
{
    CHttpClient client(&recorder);
    addWisprHeaders(client);
    const std::string expected = "GET /portal/page?a=1&b=%20 HTTP/1.0\r\n"
                                 "Accept: */*\r\n"
                                 "Cache-Control: no-cache\r\n"
                                 "Connection: close\r\n"
                                 "Host: " + hostField() + "\r\n"
                                 "Pragma: no-cache\r\n"
                                 "User-Agent: PelorusConnect\r\n"
                                 "\r\n"
                                 "\r\n\r\n";
    const std::string url = base() + "/portal/page?a=1&b=%20";
    EXPECT_EQ(exchange(client, expected, [&](CHttpClient& c) { return c.GetUrl(url.c_str()); }), expected);
    EXPECT_STREQ(client.GetRequestUrl(), url.c_str());
}

TEST_F(HttpRequestTest, AUrlWithAPortAndNoPathAsksForTheRoot)
{
    CHttpClient client(&recorder);
    const std::string expected = "GET / HTTP/1.0\r\nAccept: */*\r\nConnection: close\r\nHost: " + hostField() +
                                 "\r\n\r\n\r\n\r\n";
    EXPECT_EQ(exchange(client, expected, [&](CHttpClient& c) { return c.GetUrl(base().c_str()); }), expected);
}

TEST_F(HttpRequestTest, AWisprLoginPostCountsTheBodyOnlyInContentLength)
{
    CHttpClient client(&recorder);
    addWisprHeaders(client);
    client.GetRequestHeaders()->Insert("Content-Type", "application/x-www-form-urlencoded");
    const std::string body =
        "button=Login&UserName=pre%2Balice&Password=s3cret%26&FNAME=0&OriginatingServer=http%3A%2F%2Fprobe%2F";
    const std::string expected = "POST /login HTTP/1.0\r\n"
                                 "Accept: */*\r\n"
                                 "Cache-Control: no-cache\r\n"
                                 "Connection: close\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\n"
                                 "Host: " + hostField() + "\r\n"
                                 "Pragma: no-cache\r\n"
                                 "User-Agent: PelorusConnect\r\n"
                                 "\r\n" + body + "\r\n\r\n";
    const std::string url = base() + "/login";
    EXPECT_EQ(exchange(client, expected,
                       [&](CHttpClient& c) { return c.PostUrl(url.c_str(), body.data(), int(body.size())); }),
              expected);
}

TEST_F(HttpRequestTest, AManagementPostCarriesItsHeadersInTheOrderOfTheirNames)
{
    CHttpClient client(&recorder);
    client.GetRequestHeaders()->Insert("Content-Type", "application/x-www-form-urlencoded");
    client.GetRequestHeaders()->Insert("User-Agent", "PelorusConnection");
    const std::string body = "action=01<?xml version=\"1.0\" encoding=\"utf-8\"?><message><key>"
                             "0123456789abcdef0123456789abcdef</key><uname>alice</uname></message>";
    const std::string expected = "POST /manage HTTP/1.0\r\n"
                                 "Accept: */*\r\n"
                                 "Connection: close\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\n"
                                 "Host: " + hostField() + "\r\n"
                                 "User-Agent: PelorusConnection\r\n"
                                 "\r\n" + body + "\r\n\r\n";
    const std::string url = base() + "/manage";
    EXPECT_EQ(exchange(client, expected,
                       [&](CHttpClient& c) { return c.PostUrl(url.c_str(), body.data(), int(body.size())); }),
              expected);
}

TEST_F(HttpRequestTest, APostWithoutContentTypeIsSentAsXmlAndAnEmptyTargetAsSlash)
{
    CHttpClient client(&recorder);
    const std::string body = "<a/>";
    const std::string expected = "POST / HTTP/1.0\r\n"
                                 "Accept: */*\r\n"
                                 "Connection: close\r\n"
                                 "Content-Length: 4\r\n"
                                 "Content-Type: text/xml;utf-8\r\n"
                                 "Host: " + hostField() + "\r\n"
                                 "\r\n<a/>\r\n\r\n";
    const std::string url = base() + "/";
    EXPECT_EQ(exchange(client, expected,
                       [&](CHttpClient& c) { return c.PostUrl(url.c_str(), body.data(), int(body.size())); }),
              expected);
}

TEST_F(HttpRequestTest, ACallersHeaderWinsAndNothingOfOneRequestLeaksIntoTheNext)
{
    CHttpClient client(&recorder);
    client.GetRequestHeaders()->Insert("Host", "gateway.example");
    const std::string first = "first body";
    const std::string second = "second";
    const std::string url = base() + "/p";
    const auto expectedFor = [](const std::string& body) {
        return "POST /p HTTP/1.0\r\nAccept: */*\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nContent-Type: text/xml;utf-8\r\nHost: gateway.example\r\n\r\n" +
               body + "\r\n\r\n";
    };
    EXPECT_EQ(exchange(client, expectedFor(first),
                       [&](CHttpClient& c) { return c.PostUrl(url.c_str(), first.data(), int(first.size())); }),
              expectedFor(first));
    EXPECT_EQ(exchange(client, expectedFor(second),
                       [&](CHttpClient& c) { return c.PostUrl(url.c_str(), second.data(), int(second.size())); }),
              expectedFor(second));
    EXPECT_EQ(client.GetRequestHeaders()->Count(), 1);
}

TEST_F(HttpRequestTest, ALargePostGoesOutWhole)
{
    CHttpClient client(&recorder);
    std::string body(300000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
    const std::string head = "POST /big HTTP/1.0\r\nAccept: */*\r\nConnection: close\r\nContent-Length: 300000\r\n"
                             "Content-Type: text/xml;utf-8\r\nHost: " + hostField() + "\r\n\r\n";
    const std::string expected = head + body + "\r\n\r\n";
    const std::string url = base() + "/big";
    EXPECT_EQ(exchange(client, expected,
                       [&](CHttpClient& c) { return c.PostUrl(url.c_str(), body.data(), int(body.size())); }),
              expected);
}

TEST_F(HttpRequestTest, ThroughAProxyTheWholeUrlIsTheTargetAndTheHostsAreNamed)
{
    CHttpClient client(&recorder);
    client.SetProxyInfo("127.0.0.1", static_cast<std::uint16_t>(server.port()), 1);
    const std::string expected = "GET https://portal.example/x?y=1 HTTP/1.0\r\n"
                                 "Accept: */*\r\n"
                                 "Connection: close\r\n"
                                 "Host: " + hostField() + "\r\n"
                                 "X-Online-Host: portal.example:443\r\n"
                                 "\r\n\r\n\r\n";
    EXPECT_EQ(exchange(client, expected, [](CHttpClient& c) { return c.GetUrl("https://portal.example/x?y=1"); }),
              expected);
}

TEST_F(HttpRequestTest, TheSchemesDefaultPortIsLeftOutOfTheHostField)
{
    // The request goes to the lab through the proxy; written again without the proxy, its Host
    // field names the host alone.
    CHttpClient client(&recorder);
    client.SetProxyInfo("127.0.0.1", static_cast<std::uint16_t>(server.port()), 1);
    server.enqueue(lab::RawReply::afterHead("HTTP/1.0 200 OK\r\n\r\n"));
    ASSERT_EQ(client.GetUrl("http://portal.example/"), 0);
    ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));

    client.SetProxyInfo(nullptr, 0, 0);
    const char* message = nullptr;
    ASSERT_GT(client.GetRequestMessage(&message), 0);
    EXPECT_EQ(std::string(message),
              "GET / HTTP/1.0\r\nAccept: */*\r\nConnection: close\r\nHost: portal.example\r\n\r\n");
}

TEST_F(HttpRequestTest, UrlsThatCannotBeUsedAreRefusedWithoutAnyReport)
{
    const std::string longHost = "http://" + std::string(256, 'h') + "/";
    for (const char* url : {"ftp://host/x", "HTTP://host/x", "http:/host/x", "://host/x", "http", "",
                            "http://host:70000/x", longHost.c_str()}) {
        CHttpClient client(&recorder);
        EXPECT_EQ(client.GetUrl(url), -1) << url;
        EXPECT_EQ(client.PostUrl(url, "b", 1), -1) << url;
    }
    CHttpClient client(&recorder);
    const std::string tooLong(CHttpClient::EMaxPostBodyLength + 1, 'x');
    const std::string url = base() + "/";
    EXPECT_EQ(client.PostUrl(url.c_str(), tooLong.data(), int(tooLong.size())), -1);
    serveReady();
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_EQ(server.connectionCount(), 0u);
}

struct UrlCase {
    const char* url;
    int result;
    const char* host;
    int port;
    int ssl;
};

TEST(HttpUrlTest, ParserUrlSplitsHostPortAndScheme)
{
    const UrlCase cases[] = {
        {"https://secure.example", 0, "secure.example", 443, 1},
        {"https://secure.example/login", 0, "secure.example", 443, 1},
        {"http://gw.example:8080/a?b=1", 0, "gw.example", 8080, 0},
        {"http://gw.example/", 0, "gw.example", 80, 0},
        {"http://gw.example", 0, "gw.example", 80, 0},
        {"http://gw.example:0/x", 0, "gw.example", 80, 0},
        {"https://10.1.2.3:8443\\x", 0, "10.1.2.3", 8443, 1},
        {"http://gw.example:8080", 0, "gw.example", 8080, 0},
        {"http://gw.example:65536/", -1, "", 0, 0},
        {"https:/x.example/", -1, "", 0, 0},
        {"gopher://x.example/", -1, "", 0, 0},
        {"http:", -1, "", 0, 0},
    };
    for (const UrlCase& c : cases) {
        char host[CHttpClient::EHostSize] = "";
        std::uint16_t port = 0;
        int ssl = -1;
        EXPECT_EQ(CHttpClient::ParserUrl(c.url, int(std::strlen(c.url)), host, sizeof host, port, ssl), c.result)
            << c.url;
        if (c.result != 0) continue;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(ssl, c.ssl) << c.url;
    }
}

TEST(HttpUrlTest, FormEncodingAndDecoding)
{
    EXPECT_EQ(CHttpClient::UrlEncode("a b&c"), "a+b%26c");
    EXPECT_EQ(CHttpClient::UrlEncode("\xE4-._~/"), "%E4-._%7E%2F");
    int length = 0;
    EXPECT_EQ(urlencode("x\0y", 3, &length), "x%00y");
    EXPECT_EQ(length, 5);

    char text[] = "a+b%26c%e4%zz%4";
    const int decoded = urldecode(text, int(std::strlen(text)));
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(decoded)), "a b&c\xE4%zz%4");
}

TEST_F(HttpRequestTest, TheRequestIsInTheLogWhileItsAnswerIsAwaited)
{
    CHttpClient client(&recorder);
    server.enqueue(lab::RawReply{"\r\n\r\n", 0, {}, true});
    const std::string url = base() + "/awaited";
    ASSERT_EQ(client.GetUrl(url.c_str()), 0);
    const auto logged = [] { return engine_test::engineLog(); };
    EXPECT_TRUE(spinUntil([&] { return logged().find("GET /awaited HTTP/1.0") != std::string::npos; })) << logged();
    EXPECT_FALSE(recorder.ended());
}

TEST_F(HttpRequestTest, TheAnswersHeadIsInTheLogBeforeItsBodyHasCome)
{
    CHttpClient client(&recorder);
    server.enqueue(lab::RawReply{"\r\n\r\n", 0, {"HTTP/1.0 200 OK\r\nX-Gateway: held\r\n\r\n<html>"}, true});
    const std::string url = base() + "/held";
    ASSERT_EQ(client.GetUrl(url.c_str()), 0);
    EXPECT_TRUE(spinUntil([] { return engine_test::engineLog().find("X-Gateway: held") != std::string::npos; }))
        << engine_test::engineLog();
    EXPECT_FALSE(recorder.ended());
}

TEST_F(HttpRequestTest, TheRequestDumpInTheLogHidesPasswordsAndDigests)
{
    const std::string url = base() + "/login";
    const std::string login = "button=Login&UserName=alice&Password=open%20sesame&FNAME=0";
    const std::string manage = "action=01<message><key>9f86d081884c7d659a2feaa0c55ad015</key>"
                               "<uname>alice</uname></message>";
    for (const std::string& body : {login, manage}) {
        CHttpClient client(&recorder);
        server.enqueue(lab::RawReply{"\r\n\r\n" + body, 0, {"HTTP/1.0 200 OK\r\n\r\n"}, false});
        recorder.events.clear();
        ASSERT_EQ(client.PostUrl(url.c_str(), body.data(), int(body.size())), 0);
        ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    }
    const std::string log = engine_test::engineLog();
    EXPECT_NE(log.find("connect ok\r\n"), std::string::npos);
    EXPECT_NE(log.find("UserName=alice&Password=******&FNAME=0"), std::string::npos) << log;
    EXPECT_NE(log.find("<key>******</key><uname>alice</uname>"), std::string::npos) << log;
    EXPECT_EQ(log.find("sesame"), std::string::npos);
    EXPECT_EQ(log.find("9f86d081884c7d659a2feaa0c55ad015"), std::string::npos);
}

}  // namespace
