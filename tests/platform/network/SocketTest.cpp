#include "Socket.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "LoopSpin.h"
#include "RawTcpServer.h"

namespace {

using namespace std::chrono_literals;

// A socket whose callbacks are recorded as "connect:<error>", "read", "write". Like the engine's
// socket client it writes `request` on the first write callback and receives on every read
// callback; calls it makes are marked so that a callback from inside one is caught.
class SocketClient {
public:
    std::unique_ptr<net::Socket> socket;
    std::vector<std::string> callbacks;
    std::string request;
    std::string received;
    bool ended = false;
    bool callbackInsideCall = false;
    bool invalidateOnRead = false;

    SocketClient() {
        int error = 0;
        socket = net::Socket::createTcp(
            AF_INET, net::Socket::ReadCallback | net::Socket::ConnectCallback | net::Socket::WriteCallback,
            [this](net::Socket& s, net::Socket::CallbackType type, int error) { onCallback(s, type, error); }, error);
        EXPECT_TRUE(socket) << error;
        socket->scheduleInRunLoop(fnd::RunLoop::current());
    }

    int connect(int port, double timeout) {
        int result = 0;
        guarded([&] { result = socket->connect(net::SocketAddress::fromNumeric("127.0.0.1", port), timeout); });
        return result;
    }

    std::size_t count(const std::string& name) const {
        return static_cast<std::size_t>(std::count(callbacks.begin(), callbacks.end(), name));
    }

    template <typename Call>
    void guarded(Call call) {
        ++depth_;
        call();
        --depth_;
    }

private:
    void onCallback(net::Socket& s, net::Socket::CallbackType type, int error) {
        callbackInsideCall = callbackInsideCall || depth_ > 0;
        if (type == net::Socket::ConnectCallback) {
            callbacks.push_back("connect:" + std::to_string(error));
        } else if (type == net::Socket::WriteCallback) {
            callbacks.push_back("write");
            if (!written_ && !request.empty()) {
                written_ = true;
                guarded([&] { EXPECT_EQ(s.send(request.data(), request.size()), long(request.size())); });
            }
        } else {
            callbacks.push_back("read");
            if (invalidateOnRead) {
                s.invalidate();
                return;
            }
            char buffer[1023];
            long count = 0;
            guarded([&] { count = s.receive(buffer, sizeof buffer); });
            if (count > 0) {
                received.append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0) {
                ended = true;
            }
        }
    }

    int depth_ = 0;
    bool written_ = false;
};

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::RunLoop::main(); }
};

TEST_F(SocketTest, ConnectsWritesAndReadsToTheEnd) {
    for (double timeout : {0.0, 5.0}) {
        SCOPED_TRACE(timeout);
        lab::RawTcpServer server;
        server.enqueue(lab::RawReply::afterHead("HTTP/1.0 200 OK\r\n\r\n" + std::string(3000, 'b')));
        SocketClient client;
        client.request = "GET / HTTP/1.0\r\n\r\n";

        EXPECT_EQ(client.connect(server.port(), timeout), 0);
        EXPECT_TRUE(client.callbacks.empty());
        ASSERT_TRUE(test_support::spinUntil([&] { return client.ended; }));

        ASSERT_GE(client.callbacks.size(), 3u);
        EXPECT_EQ(client.callbacks[0], "connect:0");
        EXPECT_EQ(client.callbacks[1], "write");
        // One more write callback after the one send, none without a send.
        EXPECT_EQ(client.count("write"), 2u);
        EXPECT_EQ(client.received, "HTTP/1.0 200 OK\r\n\r\n" + std::string(3000, 'b'));
        EXPECT_EQ(server.received().at(0), client.request);
        EXPECT_FALSE(client.callbackInsideCall);
    }
}

TEST_F(SocketTest, RefusedConnectIsReportedByTheConnectCallback) {
    int refusing = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);

    SocketClient waiting;
    EXPECT_EQ(waiting.connect(ntohs(address.sin_port), 5.0), ECONNREFUSED);
    SocketClient notWaiting;
    int immediate = notWaiting.connect(ntohs(address.sin_port), 0);
    EXPECT_TRUE(immediate == 0 || immediate == ECONNREFUSED) << immediate;

    const std::string refused = "connect:" + std::to_string(ECONNREFUSED);
    ASSERT_TRUE(test_support::spinUntil([&] { return !waiting.callbacks.empty() && !notWaiting.callbacks.empty(); }));
    test_support::serveReady();
    EXPECT_EQ(waiting.callbacks, std::vector<std::string>{refused});
    EXPECT_EQ(notWaiting.callbacks, std::vector<std::string>{refused});
    EXPECT_FALSE(waiting.callbackInsideCall || notWaiting.callbackInsideCall);
    ::close(refusing);
}

TEST_F(SocketTest, NothingFollowsAnInvalidateInsideTheReadCallback) {
    lab::RawTcpServer server;
    server.enqueue(lab::RawReply{{}, 0, {"first", "second"}, false});
    SocketClient client;
    client.invalidateOnRead = true;
    client.connect(server.port(), 0);
    ASSERT_TRUE(test_support::spinUntil([&] { return client.count("read") == 1; }));
    ASSERT_TRUE(test_support::spinUntil([&] { return server.waitForClosed(1, 0ms); }));
    test_support::serveReady();
    EXPECT_EQ(client.count("read"), 1u);
    EXPECT_FALSE(client.socket->isValid());
}

}  // namespace
