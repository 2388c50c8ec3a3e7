#include "Interfaces.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "RawTcpServer.h"
#include "Settings.h"
#include "SocketAddress.h"

namespace {

TEST(Interfaces, LoopbackHasItsAddressAndALinkWithCounters) {
    net::InterfaceFacts facts = net::Interfaces::facts("lo");
    EXPECT_EQ(facts.ipv4, "127.0.0.1");
    EXPECT_TRUE(facts.hasLink);
    EXPECT_EQ(facts.mac, "00:00:00:00:00:00");
}

TEST(Interfaces, CountersGrowWithLoopbackTraffic) {
    lab::RawTcpServer server;
    server.setDefaultReply(lab::RawReply{{}, 0, {}, true});
    net::InterfaceFacts before = net::Interfaces::facts("lo");

    const std::string payload(200000, 'x');
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    net::SocketAddress address = net::SocketAddress::fromNumeric(server.host(), server.port());
    ASSERT_EQ(::connect(fd, address.get(), address.length()), 0);
    ASSERT_EQ(::send(fd, payload.data(), payload.size(), 0), static_cast<ssize_t>(payload.size()));
    ASSERT_TRUE(server.waitForReceived(0, payload.size(), std::chrono::seconds(5)));
    ::close(fd);

    net::InterfaceFacts after = net::Interfaces::facts("lo");
    // 32-bit counters: the difference is taken modulo 2^32, as their users do.
    EXPECT_GE(static_cast<std::uint32_t>(after.receivedBytes - before.receivedBytes), payload.size());
    EXPECT_GE(static_cast<std::uint32_t>(after.sentBytes - before.sentBytes), payload.size());
}

TEST(Interfaces, En0StandsForTheConfiguredWirelessInterface) {
    fnd::Settings::loadText(R"({"network": {"wifiInterface": "lo"}})");
    EXPECT_EQ(net::Interfaces::facts("en0").ipv4, "127.0.0.1");

    fnd::Settings::loadText(R"({"network": {"wifiInterface": "nowifi9"}})");
    net::InterfaceFacts missing = net::Interfaces::facts("en0");
    EXPECT_FALSE(missing.ipv4);
    EXPECT_FALSE(missing.mac);
    EXPECT_FALSE(missing.hasLink);
}

}  // namespace
