#include "StreamPair.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "LabCA.h"
#include "LoopSpin.h"
#include "LoopbackPort.h"
#include "RawTcpServer.h"
#include "Settings.h"
#include "StreamRecorder.h"

namespace {

using namespace std::chrono_literals;
using nettest::StreamRecorder;

void trustLabCA(bool trusted) {
    std::string caFile = trusted ? lab::LabCA::shared().caFile() : "";
    fnd::Settings::loadText(R"({"tls": {"extraCAFile": ")" + caFile + R"("}})");
}

std::unique_ptr<lab::RawTcpServer> makeServer(bool tls) {
    return tls ? std::make_unique<lab::RawTcpServer>(lab::LabCA::shared().validLeaf())
               : std::make_unique<lab::RawTcpServer>();
}

// The events without the HasBytesAvailable ones, which come as the bytes happen to arrive.
std::vector<std::string> withoutBytes(std::vector<std::string> events) {
    std::erase(events, "in:bytes");
    return events;
}

class StreamPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::main();
        trustLabCA(true);
    }

    StreamRecorder client;
};

struct ExchangeCase {
    const char* name;
    bool tls;
    const char* host;
};

void PrintTo(const ExchangeCase& c, std::ostream* out) { *out << c.name; }

class StreamExchange : public StreamPairTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(StreamExchange, OpensWritesReadsAndEndsInOrder) {
    auto server = makeServer(GetParam().tls);
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + std::string(5000, 'r');
    server->enqueue(lab::RawReply::afterHead(reply));
    client.request = "GET / HTTP/1.0\r\nHost: lab\r\n\r\n";

    client.open(GetParam().host, server->port(), GetParam().tls);
    EXPECT_TRUE(client.events.empty());
    ASSERT_TRUE(test_support::spinUntil([&] { return client.saw("in:end") || client.saw("in:error"); }));
    test_support::serveReady();

    EXPECT_EQ(withoutBytes(client.events),
              (std::vector<std::string>{"out:open", "in:open", "out:space", "out:space", "in:end"}));
    EXPECT_GE(client.count("in:bytes"), 1u);
    EXPECT_EQ(client.received, reply);
    EXPECT_EQ(server->received().at(0), client.request);
    EXPECT_FALSE(client.eventInsideCall);
    EXPECT_EQ(client.pair.input->status(), net::StreamStatus::AtEnd);
    EXPECT_EQ(client.pair.output->status(), net::StreamStatus::Open);
}

INSTANTIATE_TEST_SUITE_P(Transports, StreamExchange,
                         ::testing::Values(ExchangeCase{"Plain", false, "127.0.0.1"},
                                           ExchangeCase{"PlainByName", false, "localhost"},
                                           ExchangeCase{"Tls", true, "127.0.0.1"},
                                           ExchangeCase{"TlsByName", true, "localhost"}),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; });

class StreamWindow : public StreamPairTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(StreamWindow, ALongReplyIsReadThroughABoundedWindow) {
    auto server = makeServer(GetParam().tls);
    lab::RawReply reply;
    reply.readUntil = "\r\n\r\n";
    std::string expected;
    for (int i = 0; i < 1024; ++i) {
        reply.parts.push_back(std::string(16 * 1024, static_cast<char>('a' + i % 26)));
        expected += reply.parts.back();
    }
    server->enqueue(reply);
    client.request = "GET / HTTP/1.0\r\n\r\n";
    // Read as the engine reads: at most 1023 bytes a turn, while the connection keeps topping up.
    std::size_t mostHeld = 0;
    client.afterEvent = [&](const std::string&) {
        if (client.core) mostHeld = std::max(mostHeld, net::TcpStreamCoreTestAccess::heldInputBytes(*client.core));
    };

    client.open(GetParam().host, server->port(), GetParam().tls);
    ASSERT_TRUE(test_support::spinUntil([&] { return client.saw("in:end") || client.saw("in:error"); }));
    EXPECT_FALSE(client.saw("in:error"));
    EXPECT_EQ(client.received.size(), expected.size());
    EXPECT_TRUE(client.received == expected) << "a piece was lost, doubled or misplaced";
    // The stream reads ahead at most 64 KiB and drops what was read once that makes up 64 KiB: it
    // never needs room for more than the two. (Keeping what was read shows from the first 128 KiB.)
    EXPECT_LT(mostHeld, 192u * 1024) << "16 MiB went through the stream";
}

INSTANTIATE_TEST_SUITE_P(Transports, StreamWindow,
                         ::testing::Values(ExchangeCase{"Plain", false, "127.0.0.1"},
                                           ExchangeCase{"Tls", true, "127.0.0.1"}),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; });

TEST_F(StreamPairTest, TlsRecordsSentTogetherAreAllRead) {
    auto server = makeServer(true);
    lab::RawReply reply;
    reply.readUntil = "\r\n\r\n";
    std::string expected;
    for (char c = 'a'; c < 'g'; ++c) {
        reply.parts.push_back(std::string(2000, c));
        expected += reply.parts.back();
    }
    // Held open: no end of stream comes to wake the reader up.
    reply.hold = true;
    server->enqueue(reply);
    client.request = "GET / HTTP/1.0\r\n\r\n";

    client.open("127.0.0.1", server->port(), true);
    ASSERT_TRUE(test_support::spinUntil([&] { return client.received.size() >= expected.size(); }))
        << "received " << client.received.size() << " of " << expected.size();
    EXPECT_EQ(client.received, expected);
    EXPECT_FALSE(client.saw("in:end"));

    server->release();
    ASSERT_TRUE(test_support::spinUntil([&] { return client.saw("in:end"); }));
    EXPECT_FALSE(client.eventInsideCall);
}

TEST_F(StreamPairTest, CanAcceptBytesComesOnceAfterOpenAndOnceAfterEachWrite) {
    auto server = makeServer(false);
    server->setDefaultReply(lab::RawReply{{}, 0, {}, true});
    client.open("127.0.0.1", server->port(), false);
    ASSERT_TRUE(test_support::spinUntil([&] { return client.saw("out:space"); }));
    // The socket stays writable; no further event may come without a write.
    test_support::serveReady();
    EXPECT_EQ(client.count("out:space"), 1u);

    const std::string bytes = "ping";
    client.guarded([&] {
        EXPECT_EQ(client.pair.output->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 4);
    });
    ASSERT_TRUE(test_support::spinUntil([&] { return client.count("out:space") == 2; }));
    ASSERT_TRUE(server->waitForReceived(0, bytes.size(), 5s));
    test_support::serveReady();
    EXPECT_EQ(client.count("out:space"), 2u);
    EXPECT_FALSE(client.eventInsideCall);
}

enum class Ending { Close, Destroy };

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const Ending& c, std::ostream* os) { *os << (c == Ending::Close ? "close" : "destroy"); }

class EndingInsideCallback : public StreamPairTest, public ::testing::WithParamInterface<std::tuple<bool, Ending>> {};

TEST_P(EndingInsideCallback, NothingFollowsAnEndingInsideHasBytesAvailable) {
    auto [tls, ending] = GetParam();
    auto server = makeServer(tls);
    lab::RawReply reply;
    reply.readUntil = "\r\n\r\n";
    reply.parts = {std::string(3000, 'x'), std::string(3000, 'y')};
    server->enqueue(reply);
    client.request = "GET / HTTP/1.0\r\n\r\n";
    std::size_t eventsAtEnding = 0;
    client.afterEvent = [&, ending = ending](const std::string& event) {
        if (event != "in:bytes" || eventsAtEnding != 0) {
            return;
        }
        eventsAtEnding = client.events.size();
        if (ending == Ending::Close) {
            client.pair.input->close();
            client.pair.output->close();
        } else {
            client.pair.input.reset();
            client.pair.output.reset();
        }
    };

    client.open("127.0.0.1", server->port(), tls);
    ASSERT_TRUE(test_support::spinUntil([&] { return eventsAtEnding != 0; }));
    // The server has sent everything and closed: an end and more bytes are on their way.
    ASSERT_TRUE(server->waitForClosed(1, 5s));
    test_support::serveReady();
    EXPECT_EQ(client.events.size(), eventsAtEnding);
    if (ending == Ending::Close) {
        EXPECT_EQ(client.pair.input->status(), net::StreamStatus::Closed);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndingInsideCallback,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(Ending::Close, Ending::Destroy)));

TEST_F(StreamPairTest, NothingArrivesAfterUnschedule) {
    auto server = makeServer(false);
    server->enqueue(lab::RawReply{{}, 0, {"hello"}, false});
    client.open("127.0.0.1", server->port(), false);
    client.pair.input->unscheduleFromRunLoop();
    client.pair.output->unscheduleFromRunLoop();

    ASSERT_TRUE(test_support::spinUntil([&] { return server->waitForClosed(1, 0ms); }));
    // The connection goes on underneath: the bytes and the end reach the stream, not the client.
    ASSERT_TRUE(test_support::spinUntil([&] { return client.pair.input->status() == net::StreamStatus::AtEnd ||
                                                client.pair.input->hasBytesAvailable(); }));
    test_support::serveReady();
    EXPECT_TRUE(client.events.empty());
}

TEST_F(StreamPairTest, AClosedConnectionEndsOnceTheLoopIsIdleOrWithTheLoop) {
    auto server = makeServer(false);
    server->setDefaultReply(lab::RawReply{{}, 0, {}, true});
    const auto openAndClose = [&server](StreamRecorder& recorder) {
        recorder.open("127.0.0.1", server->port(), false);
        ASSERT_TRUE(test_support::spinUntil([&] { return recorder.saw("out:space"); }));
        recorder.pair.input->close();
        recorder.pair.output->close();
    };

    openAndClose(client);
    EXPECT_FALSE(server->waitForClosed(1, 0ms)) << "closed before the loop had a pass";
    EXPECT_TRUE(test_support::spinUntil([&] { return server->waitForClosed(1, 0ms); }));

    // A thread whose loop ends before it is idle again.
    std::thread([&] {
        StreamRecorder other;
        openAndClose(other);
    }).join();
    EXPECT_TRUE(server->waitForClosed(2, test_support::kWaitLimit));
}

// A connection may outlive the thread that used it (an engine that logged in on a worker thread
// is destroyed on the main thread after the worker ended): with that thread's loop gone, its
// streams are destroyed on another thread, and the connection closes at once.
TEST_F(StreamPairTest, StreamsWhoseLoopEndedWithItsThreadAreDestroyedOnAnotherThread) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        auto server = makeServer(tls);
        server->setDefaultReply(lab::RawReply{{}, 0, {}, true});
        auto recorder = std::make_unique<StreamRecorder>();
        recorder->request = "GET / HTTP/1.0\r\n\r\n";
        std::thread([&] {
            recorder->open("127.0.0.1", server->port(), tls);
            // The request is out and the connection waits for the reply.
            EXPECT_TRUE(test_support::spinUntil(
                [&] { return server->waitForReceived(0, recorder->request.size(), 0ms); }));
        }).join();
        EXPECT_FALSE(server->waitForClosed(1, 0ms));

        recorder.reset();
        EXPECT_TRUE(server->waitForClosed(1, test_support::kWaitLimit));
    }
}

// Another thread may unwatch a connection's socket through its loop's handle (a stream destroyed
// there), which holds the loop from ending and waits for the socket's callback under way: that
// callback must never wait for the handle in turn. Here another thread holds the handle while the
// reply arrives: the callback still hands HasBytesAvailable to the loop.
TEST_F(StreamPairTest, TheSocketCallbackReachesItsLoopWhileAnotherThreadHoldsTheHandle) {
    test_support::LoopbackPort listener;
    ASSERT_TRUE(listener.listen());
    auto core = std::make_shared<net::TcpStreamCore>("127.0.0.1", static_cast<std::uint16_t>(listener.port()));
    net::StreamPair pair{std::make_unique<net::ReadStream>(core), std::make_unique<net::WriteStream>(core)};
    std::atomic<bool> open = false;
    std::atomic<bool> bytesAvailable = false;
    pair.input->setClient(net::HasBytesAvailable, [&](net::ReadStream&, net::StreamEvent) { bytesAvailable = true; });
    pair.output->setClient(net::OpenCompleted, [&](net::WriteStream&, net::StreamEvent) { open = true; });
    pair.input->scheduleInRunLoop(fnd::RunLoop::current());
    pair.output->scheduleInRunLoop(fnd::RunLoop::current());
    pair.output->open();
    pair.input->open();
    ASSERT_TRUE(test_support::spinUntil([&] { return open.load(); }));
    const int peer = listener.accept();
    ASSERT_GE(peer, 0);

    std::atomic<bool> letGo = false;
    std::atomic<bool> handedOn = false;
    std::thread holder([&, loop = fnd::RunLoop::current().handle()] {
        loop.reach([&](fnd::RunLoop&) {
            EXPECT_EQ(::send(peer, "reply", 5, MSG_NOSIGNAL), 5);
            handedOn = test_support::waitUntil([&] { return bytesAvailable.load(); });
        });
        letGo = true;
    });
    EXPECT_TRUE(test_support::spinUntil([&] { return letGo.load(); }));
    holder.join();
    EXPECT_TRUE(handedOn) << "the socket's callback waited for the handle another thread held";
    ::close(peer);
}

void expectErrorOnBoth(const StreamRecorder& client, net::StreamError::Domain domain) {
    std::vector<std::string> sorted = client.events;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"in:error", "out:error"}));
    EXPECT_EQ(client.pair.input->status(), net::StreamStatus::Error);
    EXPECT_EQ(client.pair.output->status(), net::StreamStatus::Error);
    EXPECT_EQ(client.pair.input->error().domain, domain);
    EXPECT_FALSE(client.pair.input->error().message.empty());
    EXPECT_FALSE(client.eventInsideCall);
}

bool bothFailed(const StreamRecorder& client) { return client.saw("in:error") && client.saw("out:error"); }

TEST_F(StreamPairTest, RefusedConnectionIsAnErrorOnBothStreams) {
    test_support::LoopbackPort refusing;
    client.open("127.0.0.1", refusing.port(), false);
    ASSERT_TRUE(test_support::spinUntil([&] { return bothFailed(client); }));
    test_support::serveReady();
    expectErrorOnBoth(client, net::StreamError::Domain::Posix);
    EXPECT_EQ(client.pair.output->error().code, ECONNREFUSED);
}

TEST_F(StreamPairTest, UnresolvableHostIsAnErrorOnBothStreams) {
    // An empty name fails at once, without a name server.
    client.open("", 80, false);
    ASSERT_TRUE(test_support::spinUntil([&] { return bothFailed(client); }));
    test_support::serveReady();
    expectErrorOnBoth(client, net::StreamError::Domain::HostResolution);
}

TEST_F(StreamPairTest, ResetByThePeerIsAnErrorOnBothStreams) {
    test_support::LoopbackPort listener;
    ASSERT_TRUE(listener.listen());

    client.open("127.0.0.1", listener.port(), false);
    ASSERT_TRUE(test_support::spinUntil([&] { return client.saw("out:space"); }));
    ASSERT_TRUE(listener.acceptAndReset());
    listener.close();

    ASSERT_TRUE(test_support::spinUntil([&] { return bothFailed(client); }));
    EXPECT_EQ(client.pair.input->error().code, ECONNRESET);
    EXPECT_EQ(client.count("in:error"), 1u);
    EXPECT_EQ(client.count("out:error"), 1u);
}

struct RefusedLeafCase {
    const char* name;
    const lab::CertificateFiles& (lab::LabCA::*leaf)() const;
    bool trustLab;
    const char* host;
    const char* reason;
};

void PrintTo(const RefusedLeafCase& c, std::ostream* out) { *out << c.name; }

class RefusedLeaf : public StreamPairTest, public ::testing::WithParamInterface<RefusedLeafCase> {};

TEST_P(RefusedLeaf, TlsPeerIsRefusedWithAnErrorOnBothStreams) {
    const RefusedLeafCase& c = GetParam();
    trustLabCA(c.trustLab);
    lab::RawTcpServer server((lab::LabCA::shared().*c.leaf)());
    client.request = "GET / HTTP/1.0\r\n\r\n";
    client.open(c.host, server.port(), true);
    ASSERT_TRUE(test_support::spinUntil([&] { return bothFailed(client); }));
    test_support::serveReady();
    expectErrorOnBoth(client, net::StreamError::Domain::Tls);
    EXPECT_NE(client.pair.input->error().message.find(c.reason), std::string::npos)
        << client.pair.input->error().message;
    // Nothing of the request reached the refused peer.
    server.stop();
    for (const std::string& bytes : server.received()) {
        EXPECT_EQ(bytes, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Leaves, RefusedLeaf,
    ::testing::Values(
        RefusedLeafCase{"Expired", &lab::LabCA::expiredLeaf, true, "127.0.0.1", "expired"},
        RefusedLeafCase{"WrongHostByAddress", &lab::LabCA::wrongHostLeaf, true, "127.0.0.1", "mismatch"},
        RefusedLeafCase{"WrongHostByName", &lab::LabCA::wrongHostLeaf, true, "localhost", "mismatch"},
        RefusedLeafCase{"UntrustedIssuer", &lab::LabCA::validLeaf, false, "127.0.0.1", "issuer"}),
    [](const ::testing::TestParamInfo<RefusedLeafCase>& info) { return info.param.name; });

}  // namespace
