#include "HostResolver.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <optional>
#include <ostream>

#include "LoopSpin.h"

namespace {

struct Result {
    std::vector<net::SocketAddress> addresses;
    std::string error;
};

std::optional<Result> resolveOnLoop(const std::string& host, bool& insideCall) {
    std::optional<Result> result;
    bool resolving = true;
    net::HostResolver::resolve(host, 8080, fnd::RunLoop::current(),
                               [&](std::vector<net::SocketAddress> addresses, std::string error) {
                                   insideCall = insideCall || resolving;
                                   result = Result{std::move(addresses), std::move(error)};
                               });
    resolving = false;
    test_support::spinUntil([&] { return result.has_value(); });
    return result;
}

struct ResolveCase {
    const char* host;
    int family;
    const char* first;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.host << " (family " << c.family << ")"; }

class HostResolverTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(HostResolverTest, HandsTheAddressesToTheLoopIPv4First) {
    fnd::RunLoop::main();
    bool insideCall = false;
    std::optional<Result> result = resolveOnLoop(GetParam().host, insideCall);
    ASSERT_TRUE(result);
    EXPECT_FALSE(insideCall);
    ASSERT_EQ(result->error, "");
    ASSERT_FALSE(result->addresses.empty());
    EXPECT_EQ(result->addresses.front().family(), GetParam().family);
    EXPECT_EQ(result->addresses.front().host(), GetParam().first);
    EXPECT_EQ(result->addresses.front().port(), 8080);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostResolverTest,
                         ::testing::Values(ResolveCase{"localhost", AF_INET, "127.0.0.1"},
                                           ResolveCase{"127.0.0.1", AF_INET, "127.0.0.1"},
                                           ResolveCase{"::1", AF_INET6, "::1"}));

TEST(HostResolver, AFailureIsHandedOnWithItsReason) {
    fnd::RunLoop::main();
    bool insideCall = false;
    // An empty name fails at once, without a name server.
    std::optional<Result> result = resolveOnLoop("", insideCall);
    ASSERT_TRUE(result);
    EXPECT_FALSE(insideCall);
    EXPECT_TRUE(result->addresses.empty());
    EXPECT_NE(result->error, "");
}

}  // namespace
