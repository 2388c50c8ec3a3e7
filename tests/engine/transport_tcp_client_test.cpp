#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CTcpClient.h"
#include "CTcpClientWithSSL.h"
#include "LabCA.h"
#include "LoopbackPort.h"
#include "RawTcpServer.h"
#include "transport_test_support.h"

namespace {

using namespace std::chrono_literals;
using test_support::serveReady;
using test_support::spinUntil;
using transport_test::SocketRecorder;

// A stream client that records the size of every raw write it makes.
class PieceCountingClient : public CTcpClientWithSSL {
public:
    std::vector<int> pieces;
    int SendData(const char* data, int length) override
    {
        pieces.push_back(length);
        return CTcpClientWithSSL::SendData(data, length);
    }
};

class TcpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        test_support::ignoreBrokenPipes();
        transport_test::trustLabCA();
    }

    static std::unique_ptr<lab::RawTcpServer> makeServer(bool tls)
    {
        return tls ? std::make_unique<lab::RawTcpServer>(lab::LabCA::shared().validLeaf())
                   : std::make_unique<lab::RawTcpServer>();
    }

    // Connects `client` with the recorder as its observer; the client writes `request` once it is
    // connected.
    void connect(CTcpClient& client, const std::string& host, int port, bool tls, const std::string& request)
    {
        client.SetNotify(&recorder);
        client.SetUseSSL(tls);
        recorder.afterEvent = [&client, request](const std::string& event) {
            if (event == "connect" && !request.empty()) {
                EXPECT_EQ(client.Write(request.data(), static_cast<int>(request.size())), 0);
            }
        };
        ASSERT_EQ(client.Connect(host.c_str(), static_cast<std::uint16_t>(port)), 0);
    }

    test_support::TemporaryHome home;
    SocketRecorder recorder;
};

struct ExchangeCase {
    const char* name;
    bool tls;
    const char* host;
};

void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.name; }

class StreamClientExchange : public TcpClientTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(StreamClientExchange, ConnectsSendsReceivesAndReportsTheEndOnce)
{
    auto server = makeServer(GetParam().tls);
    const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'r');
    server->enqueue(lab::RawReply::afterHead(reply));
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    CTcpClientWithSSL client;

    connect(client, GetParam().host, server->port(), GetParam().tls, request);
    EXPECT_TRUE(recorder.events.empty()) << "nothing is reported from inside Connect";
    EXPECT_EQ(client.GetStatus(), -2);
    ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    serveReady();

    EXPECT_EQ(recorder.withoutReceives(), (std::vector<std::string>{"connect", "send", "close"}));
    EXPECT_EQ(recorder.received, reply);
    EXPECT_EQ(server->received().at(0), request);
    EXPECT_EQ(client.GetStatus(), -2);
}

INSTANTIATE_TEST_SUITE_P(Transports, StreamClientExchange,
                         ::testing::Values(ExchangeCase{"Plain", false, "127.0.0.1"},
                                           ExchangeCase{"PlainByName", false, "localhost"},
                                           ExchangeCase{"Tls", true, "127.0.0.1"},
                                           ExchangeCase{"TlsByName", true, "localhost"}),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; });

TEST_F(TcpClientTest, AFullBufferGoesOutInEightPiecesAndSendFollowsTheLastOne)
{
    auto server = makeServer(false);
    server->setDefaultReply(lab::RawReply{{}, 2048, {"done"}, false});
    PieceCountingClient client;
    const std::string buffer(2048, 'b');
    std::size_t piecesAtSend = 0;
    connect(client, "127.0.0.1", server->port(), false, "");
    recorder.afterEvent = [&](const std::string& event) {
        if (event == "connect") {
            EXPECT_EQ(client.Write(buffer.data(), 2048), 0);
        }
        if (event == "send") piecesAtSend = client.pieces.size();
    };

    ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(client.pieces, std::vector<int>(8, 256));
    EXPECT_EQ(piecesAtSend, 8u);
    EXPECT_EQ(recorder.count("send"), 1u);
    EXPECT_EQ(server->received().at(0), buffer);
}

TEST_F(TcpClientTest, ABufferTooLongOrASecondBufferWhileSendingIsRefused)
{
    auto server = makeServer(false);
    server->setDefaultReply(lab::RawReply{"second", 0, {}, false});
    CTcpClientWithSSL client;
    const std::string tooLong(2049, 'x');
    const std::string first(600, 'a');
    bool secondWritten = false;
    connect(client, "127.0.0.1", server->port(), false, "");
    recorder.afterEvent = [&](const std::string& event) {
        if (event == "connect") {
            EXPECT_EQ(client.Write(tooLong.data(), 2049), -1);
            EXPECT_EQ(client.Write(first.data(), 600), 0);
            EXPECT_EQ(client.Write("refused", 7), -1);
        }
        if (event == "send" && !secondWritten) {
            secondWritten = true;
            EXPECT_EQ(client.Write("second", 6), 0);
        }
    };

    ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    EXPECT_EQ(server->received().at(0), first + "second");
}

TEST_F(TcpClientTest, ALocalCloseReportsTheCloseAtOnceAndNothingFollows)
{
    auto server = makeServer(true);
    server->setDefaultReply(lab::RawReply{{}, 0, {"early bytes"}, true});
    CTcpClientWithSSL client;
    connect(client, "127.0.0.1", server->port(), true, "");
    ASSERT_TRUE(spinUntil([&] { return recorder.saw("connect"); }));

    recorder.afterEvent = nullptr;
    client.Close();
    EXPECT_EQ(recorder.events.back(), "close");
    const std::size_t eventsAtClose = recorder.events.size();
    server->release();
    ASSERT_TRUE(server->waitForClosed(1, 5s));
    serveReady();
    client.Close();
    EXPECT_EQ(recorder.events.size(), eventsAtClose);
    EXPECT_EQ(client.GetStatus(), -2);
}

TEST_F(TcpClientTest, DestroyingAConnectedClientReportsNothing)
{
    auto server = makeServer(false);
    server->setDefaultReply(lab::RawReply{{}, 0, {"bytes"}, false});
    auto client = std::make_unique<CTcpClientWithSSL>();
    connect(*client, "127.0.0.1", server->port(), false, "");
    ASSERT_TRUE(spinUntil([&] { return recorder.saw("connect"); }));
    const std::size_t eventsBefore = recorder.events.size();
    client.reset();
    ASSERT_TRUE(server->waitForClosed(1, 5s));
    serveReady();
    EXPECT_EQ(recorder.events.size(), eventsBefore);
}

struct RefusedPeerCase {
    const char* name;
    const lab::CertificateFiles& (lab::LabCA::*leaf)() const;
    const char* host;
};

void PrintTo(const RefusedPeerCase& c, std::ostream* out) { *out << c.name; }

class RefusedPeer : public TcpClientTest, public ::testing::WithParamInterface<RefusedPeerCase> {};

TEST_P(RefusedPeer, AConnectionThatCannotBeMadeReportsOneErrorAndSendsNothing)
{
    std::unique_ptr<lab::RawTcpServer> server;
    std::unique_ptr<test_support::LoopbackPort> refusing;
    int port;
    if (GetParam().leaf == nullptr) {
        refusing = std::make_unique<test_support::LoopbackPort>();
        port = refusing->port();
    } else {
        server = std::make_unique<lab::RawTcpServer>((lab::LabCA::shared().*GetParam().leaf)());
        port = server->port();
    }
    CTcpClientWithSSL client;
    connect(client, GetParam().host, port, GetParam().leaf != nullptr, "GET / HTTP/1.0\r\n\r\n");

    ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    serveReady();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:-5"}));
    EXPECT_EQ(client.GetStatus(), -3);
    if (server) {
        server->stop();
        for (const std::string& bytes : server->received()) EXPECT_EQ(bytes, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RefusedPeer,
    ::testing::Values(RefusedPeerCase{"RefusedPort", nullptr, "127.0.0.1"},
                      RefusedPeerCase{"ExpiredCertificate", &lab::LabCA::expiredLeaf, "127.0.0.1"},
                      RefusedPeerCase{"CertificateForAnotherHost", &lab::LabCA::wrongHostLeaf, "localhost"}),
    [](const ::testing::TestParamInfo<RefusedPeerCase>& info) { return info.param.name; });

TEST_F(TcpClientTest, AnEmptyHostIsRefusedWithoutAnyReport)
{
    CTcpClientWithSSL client;
    client.SetNotify(&recorder);
    EXPECT_EQ(client.Connect("", 80), -1);
    serveReady();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(TcpClientTest, AConnectionResetAfterItWasUpReportsOneErrorAndNoClose)
{
    test_support::LoopbackPort listener;
    ASSERT_TRUE(listener.listen());

    CTcpClientWithSSL client;
    connect(client, "127.0.0.1", listener.port(), false, "");
    ASSERT_TRUE(spinUntil([&] { return recorder.saw("connect"); }));
    ASSERT_TRUE(listener.acceptAndReset());
    listener.close();

    ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    serveReady();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"connect", "error:-5"}));
}

TEST_F(TcpClientTest, IsIPAddressAcceptsDigitsAndDotsOnly)
{
    EXPECT_EQ(IsIPAddress("192.168.1.10"), 1);
    EXPECT_EQ(IsIPAddress("999.1"), 1);
    EXPECT_EQ(IsIPAddress(""), 1);
    EXPECT_EQ(IsIPAddress("localhost"), 0);
    EXPECT_EQ(IsIPAddress("10.0.0.1a"), 0);
    EXPECT_EQ(IsIPAddress("::1"), 0);
}

TEST_F(TcpClientTest, TheSocketVariantConnectsSendsAndReceives)
{
    auto server = makeServer(false);
    server->enqueue(lab::RawReply::afterHead("pong"));
    CTcpClient client;
    const std::string request = "ping\r\n\r\n";
    bool written = false;
    client.SetNotify(&recorder);
    recorder.afterEvent = [&](const std::string& event) {
        if (event == "connect" && !written) {
            written = true;
            EXPECT_EQ(client.Write(request.data(), static_cast<int>(request.size())), 0);
        }
    };
    ASSERT_EQ(client.Connect("localhost", static_cast<std::uint16_t>(server->port())), 0);
    EXPECT_EQ(client.Connect("localhost", static_cast<std::uint16_t>(server->port())), -1)
        << "one connection at a time";

    ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    serveReady();
    EXPECT_EQ(recorder.received, "pong");
    EXPECT_EQ(recorder.events.front(), "connect");
    EXPECT_EQ(recorder.events.back(), "close");
    EXPECT_EQ(recorder.count("close"), 1u);
    EXPECT_EQ(server->received().at(0), request);
}

TEST_F(TcpClientTest, TheSocketVariantReportsAnAddressItCannotUseAsUnresolved)
{
    CTcpClient client;
    client.SetNotify(&recorder);
    EXPECT_EQ(client.Connect("1.2.3", 80), -1);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:-5"}));
}

TEST_F(TcpClientTest, TheSocketVariantReportsARefusedConnectOnce)
{
    test_support::LoopbackPort refusing;
    CTcpClient client;
    client.SetNotify(&recorder);
    EXPECT_EQ(client.Connect("127.0.0.1", static_cast<std::uint16_t>(refusing.port())), 0);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:-1"}));
    serveReady();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:-1"}));
}

}  // namespace
