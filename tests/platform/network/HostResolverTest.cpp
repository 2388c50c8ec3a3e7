#include "HostResolver.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>

#include "LoopSpin.h"

namespace {

// A name server that answers late: a lookup of kSlowHost waits until released, then is answered
// as one of "localhost".
constexpr std::string_view kSlowHost = "slow.lookup.test";

struct SlowNameServer {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    bool released = false;

    void answerLate() {
        std::unique_lock lock(mutex);
        asked = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    bool waitUntilAsked() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test_support::kWaitLimit, [this] { return asked; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

SlowNameServer slowNameServer;

}  // namespace

// Every lookup of this program comes here first.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && node == kSlowHost) {
        slowNameServer.answerLate();
        node = "localhost";
    }
    return next(node, service, hints, result);
}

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

// A thread that gave up on its lookup and ended took its loop with it: the answer goes nowhere.
TEST(HostResolver, ALookupThatOutlivesItsThreadAnswersNoOne) {
    fnd::RunLoop::main();
    auto held = std::make_shared<int>(0);
    std::thread([held] {
        net::HostResolver::resolve(std::string(kSlowHost), 8080, fnd::RunLoop::current(),
                                   [held](std::vector<net::SocketAddress>, std::string) {
                                       ADD_FAILURE() << "answered after its loop ended";
                                   });
        EXPECT_TRUE(slowNameServer.waitUntilAsked());
    }).join();
    slowNameServer.release();
    // The completion is let go once the lookup has returned.
    EXPECT_TRUE(test_support::waitUntil([&] { return held.use_count() == 1; }));
}

}  // namespace
