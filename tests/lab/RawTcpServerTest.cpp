/*
 * Exercises the lab's scripted raw TCP server. Each connection gets the next enqueued RawReply, or
 * the default once the queue is empty. The reply waits for the request's head, a byte count or its
 * own marker before writing its parts, and may hold the connection open until `release`. The
 * server records what each connection received, unless the reply turns recording off, and counts
 * connections. Tests synchronize through `waitForReceived` and `waitForClosed` with a ten-second
 * limit instead of sleeping, and a TLS variant is built from a lab CA leaf.
 */
#include "FreedPort.h"
#include "LabCA.h"
#include "LoopbackClient.h"
#include "RawTcpServer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using lab::RawReply;
using lab::RawTcpServer;

constexpr auto kLimit = 10s;
const std::string kRequest = "GET /login HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: CDMA+WLAN\r\n\r\n";
const std::string kReply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>\0\xff</html>";

TEST(RawTcpServer, RepliesByteExactAfterTheHeadAndRecordsWhatArrived)
{
    RawTcpServer server;
    server.enqueue(RawReply::afterHead(std::string(kReply.data(), kReply.size())));

    LoopbackClient client(server.port());
    client.send(kRequest.substr(0, 10));
    // Waiting until connection 0 has 10 bytes makes the head arrive in two reads, so the reply
    // must still wait for the blank line that ends it.
    ASSERT_TRUE(server.waitForReceived(0, 10, kLimit));
    client.send(kRequest.substr(10));
    EXPECT_EQ(client.readAll(), kReply);
    ASSERT_TRUE(server.waitForClosed(1, kLimit));
    // The two sends are recorded as one string for the one connection.
    EXPECT_EQ(server.received(), std::vector<std::string>{kRequest});
}

TEST(RawTcpServer, AReplyThatDoesNotRecordLeavesItsConnectionsEntryEmpty)
{
    RawTcpServer server;
    RawReply unrecorded = RawReply::afterHead(kReply);
    unrecorded.record = false;
    server.enqueue(unrecorded);
    server.enqueue(RawReply::afterHead(kReply));
    for (int connection = 0; connection < 2; ++connection) {
        LoopbackClient client(server.port());
        client.send(kRequest);
        EXPECT_EQ(client.readAll(), kReply);
    }
    ASSERT_TRUE(server.waitForClosed(2, kLimit));
    // Entries follow connection order, so the unrecorded first connection leaves "" in place
    // rather than being dropped.
    EXPECT_EQ(server.received(), (std::vector<std::string>{"", kRequest}));
}

TEST(RawTcpServer, ListensOnTheGivenPortWhenItIsFree)
{
    int port = 0;
    // While the freed port is taken, constructing a second server on it must throw. The server
    // returned afterwards must listen on that same port.
    const auto listening = test_support::serverOnAFreedPort<RawTcpServer>([&port](int taken) {
        port = taken;
        EXPECT_THROW(RawTcpServer{taken}, std::runtime_error);
    });
    ASSERT_NE(listening, nullptr);
    RawTcpServer& server = *listening;
    EXPECT_EQ(server.port(), port);
    server.enqueue(RawReply::afterHead(kReply));
    LoopbackClient client(port);
    client.send(kRequest);
    EXPECT_EQ(client.readAll(), kReply);
}

TEST(RawTcpServer, GivesEachConnectionTheNextScriptedReplyThenTheDefault)
{
    RawTcpServer server;
    RawReply counted;
    counted.readAtLeast = 4;
    counted.parts = {"four"};
    server.enqueue(counted);
    server.enqueue(RawReply{"\n", 0, {"line"}, false});
    server.setDefaultReply(RawReply{"", 0, {"greeting"}, false});

    LoopbackClient first(server.port());
    first.send("abcd");
    // The first reply answers once four bytes have arrived. The second answers "x\ny" with "line",
    // and the third connection sends nothing yet still gets the default.
    EXPECT_EQ(first.readAll(), "four");
    LoopbackClient second(server.port());
    second.send("x\ny");
    EXPECT_EQ(second.readAll(), "line");
    LoopbackClient third(server.port());
    EXPECT_EQ(third.readAll(), "greeting");
    ASSERT_TRUE(server.waitForClosed(3, kLimit));
    EXPECT_EQ(server.connectionCount(), 3u);
    EXPECT_EQ(server.received()[0], "abcd");
    // The third client sent nothing, so its entry is empty.
    EXPECT_EQ(server.received()[2], "");
}

TEST(RawTcpServer, HeldConnectionKeepsRecordingUntilReleased)
{
    RawTcpServer server;
    RawReply held = RawReply::afterHead("HTTP/1.0 200 OK\r\n\r\n");
    held.hold = true;
    server.enqueue(held);

    LoopbackClient client(server.port());
    client.send(kRequest);
    // A held reply is written but the connection stays open, so only `readOnce` returns here and
    // bytes sent afterwards are still recorded.
    EXPECT_EQ(client.readOnce(), "HTTP/1.0 200 OK\r\n\r\n");
    client.send("more");
    ASSERT_TRUE(server.waitForReceived(0, kRequest.size() + 4, kLimit));
    // A 1 ms wait that reports no close shows the held connection is still open.
    EXPECT_FALSE(server.waitForClosed(1, 1ms));

    server.release();
    // After `release` the server closes the connection, and the client reads end of stream as "".
    EXPECT_EQ(client.readAll(), "");
    EXPECT_TRUE(server.waitForClosed(1, kLimit));
    EXPECT_EQ(server.received()[0], kRequest + "more");
}

TEST(RawTcpServer, AHeldConnectionLeavesTheOthersServedBeforeAndAfterARunOfShortOnes)
{
    RawTcpServer server;
    RawReply held = RawReply::afterHead("HTTP/1.0 200 OK\r\n\r\n");
    held.hold = true;
    server.enqueue(held);
    server.setDefaultReply(RawReply::afterHead("HTTP/1.0 204 No Content\r\n\r\n"));

    LoopbackClient waiting(server.port());
    waiting.send(kRequest);
    EXPECT_EQ(waiting.readOnce(), "HTTP/1.0 200 OK\r\n\r\n");
    for (int i = 0; i < 20; ++i) {
        LoopbackClient client(server.port());
        client.send(kRequest);
        EXPECT_EQ(client.readAll(), "HTTP/1.0 204 No Content\r\n\r\n") << "connection " << i;
    }
    // 21 connections were opened, 1 held plus 20 short ones, and the held one keeps the count of
    // closed ones below 21.
    EXPECT_FALSE(server.waitForClosed(21, 1ms)) << "the held connection is still open";

    server.release();
    EXPECT_EQ(waiting.readAll(), "");
    EXPECT_TRUE(server.waitForClosed(21, kLimit));
}

TEST(RawTcpServer, ConnectionsArrivingTogetherAreServedTogetherWhileOneIsHeld)
{
    RawTcpServer server;
    server.setDefaultReply(RawReply::afterHead("HTTP/1.0 204 No Content\r\n\r\n"));
    for (int round = 0; round < 10; ++round) {
        RawReply held = RawReply::afterHead("HTTP/1.0 200 OK\r\n\r\n");
        held.hold = true;
        server.enqueue(held);
        // Threads of the earlier rounds wait idle when both arrive.
        LoopbackClient first(server.port());
        LoopbackClient second(server.port());
        first.send(kRequest);
        second.send(kRequest);
        // The second client is fully answered while the first is still held, so one held
        // connection does not block a connection that arrived with it.
        EXPECT_EQ(second.readAll(), "HTTP/1.0 204 No Content\r\n\r\n") << "round " << round;
        EXPECT_EQ(first.readOnce(), "HTTP/1.0 200 OK\r\n\r\n");
        server.release();
        EXPECT_EQ(first.readAll(), "");
    }
}

TEST(RawTcpServer, StopEndsConnectionsStillWaitingForTheirRequest)
{
    RawTcpServer server;
    server.enqueue(RawReply::afterHead("never sent"));
    LoopbackClient client(server.port());
    client.send("GET / HTTP/1.0\r\n");
    // These 16 bytes are one header line without the blank line that ends a head, so the reply is
    // still waiting when the server stops.
    ASSERT_TRUE(server.waitForReceived(0, 16, kLimit));

    server.stop();
    // The client reads "" because the connection is closed without the scripted reply ever being
    // sent.
    EXPECT_EQ(client.readAll(), "");
}

TEST(RawTcpServer, TlsReplyPartsArriveAsSeparateRecordsInOneGo)
{
    const lab::LabCA& ca = lab::LabCA::shared();
    RawTcpServer server(ca.validLeaf());
    EXPECT_TRUE(server.isTls());
    RawReply reply = RawReply::afterHead("HTTP/1.0 200 OK\r\n\r\n");
    reply.parts.push_back("<WISPAccessGatewayParam>");
    reply.parts.push_back("</WISPAccessGatewayParam>");
    server.enqueue(reply);

    LoopbackClient client(server.port());
    ASSERT_EQ(client.startTls(ca.caFile(), "127.0.0.1", true), X509_V_OK);
    client.send(kRequest);
    EXPECT_EQ(client.readOnce(), "HTTP/1.0 200 OK\r\n\r\n");
    // Each `readOnce` returns one TLS record, and the buffered records show all three parts
    // arrived together.
    EXPECT_TRUE(client.hasBufferedRecords()) << "the later records came with the first";
    EXPECT_EQ(client.readOnce(), "<WISPAccessGatewayParam>");
    EXPECT_TRUE(client.hasBufferedRecords());
    EXPECT_EQ(client.readOnce(), "</WISPAccessGatewayParam>");
    EXPECT_EQ(client.readAll(), "");
    ASSERT_TRUE(server.waitForClosed(1, kLimit));
    EXPECT_EQ(server.received()[0], kRequest);
}

} // namespace
