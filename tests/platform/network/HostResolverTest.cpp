#include "HostResolver.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

#include "LoopSpin.h"
#include "Task.h"
#include "WorkerPool.h"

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

// Records the thread that lets it go.
struct Release {
    std::atomic<std::thread::id>* on;
    explicit Release(std::atomic<std::thread::id>& where) : on(&where) {}
    ~Release() { *on = std::this_thread::get_id(); }
};

TEST(HostResolver, TheCompletionIsLetGoOnItsLoop) {
    fnd::RunLoop::main();
    for (int i = 0; i < 50; ++i) {
        std::atomic<std::thread::id> releasedOn;
        bool answered = false;
        {
            auto release = std::make_shared<Release>(releasedOn);
            net::HostResolver::resolve("localhost", 80, fnd::RunLoop::current(),
                                       [release, &answered](std::vector<net::SocketAddress>, std::string) {
                                           answered = true;
                                       });
        }
        ASSERT_TRUE(test_support::spinUntil([&] { return answered && releasedOn.load() != std::thread::id(); }));
        EXPECT_EQ(releasedOn.load(), std::this_thread::get_id()) << "lookup " << i;
    }
}

// Tasks on every worker of the shared pool, each waiting by spinning its loop for a lookup of its
// own (as a task that opens a stream by name does): the lookups cannot wait for a worker.
TEST(HostResolver, TasksOnEveryWorkerOfThePoolAreAnsweredOnTheirOwnLoops) {
    constexpr int kTasks = fnd::WorkerPool::kSharedWorkers;
    std::atomic<int> begun = 0;
    std::atomic<int> answered = 0;
    std::atomic<int> insideCall = 0;
    std::vector<std::shared_ptr<fnd::Task>> tasks;
    for (int i = 0; i < kTasks; ++i) {
        tasks.push_back(std::make_shared<fnd::Task>([&] {
            ++begun;
            // Every worker busy before any lookup.
            if (!test_support::waitUntil([&] { return begun == kTasks; })) return;
            // Shared with the completion, which may come after the task gave up on it.
            struct Lookup {
                bool resolving = true;
                std::optional<std::thread::id> answeredOn;
            };
            auto lookup = std::make_shared<Lookup>();
            net::HostResolver::resolve("localhost", 80, fnd::RunLoop::current(),
                                       [lookup, &insideCall](std::vector<net::SocketAddress> addresses,
                                                             std::string error) {
                                           if (lookup->resolving) ++insideCall;
                                           EXPECT_EQ(error, "");
                                           EXPECT_FALSE(addresses.empty());
                                           lookup->answeredOn = std::this_thread::get_id();
                                       });
            lookup->resolving = false;
            if (test_support::spinUntil([&] { return lookup->answeredOn.has_value(); }, std::chrono::seconds(10)) &&
                *lookup->answeredOn == std::this_thread::get_id())
                ++answered;
        }));
        ASSERT_TRUE(fnd::WorkerPool::shared().submit(tasks.back()));
    }
    for (const auto& task : tasks)
        EXPECT_TRUE(task->waitUntilEnded(std::chrono::steady_clock::now() + test_support::kWaitLimit));
    EXPECT_EQ(begun, kTasks);
    EXPECT_EQ(answered, kTasks);
    EXPECT_EQ(insideCall, 0);
}

// The program's quit (one-way for the process, so played in a process of its own) comes while a
// lookup waits for its name server: the lookup never answers, and its completion is let go on its
// loop.
TEST(HostResolverQuitTest, ALookupThatOutlastsTheQuitLetsItsCompletionGoOnItsLoop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fnd::RunLoop::main();
            std::atomic<std::thread::id> releasedOn;
            std::atomic<bool> answered = false;
            {
                auto release = std::make_shared<Release>(releasedOn);
                net::HostResolver::resolve(std::string(kSlowHost), 80, fnd::RunLoop::current(),
                                           [release, &answered](std::vector<net::SocketAddress>, std::string) {
                                           answered = true;
                                       });
            }
            if (!slowNameServer.waitUntilAsked()) std::_Exit(2);
            // The worker waits for the name server: the quit does not wait for it long.
            fnd::WorkerPool::quitAll(0.05);
            slowNameServer.release();
            if (!test_support::spinUntil([&] { return releasedOn.load() != std::thread::id(); })) std::_Exit(3);
            std::exit(!answered && releasedOn.load() == std::this_thread::get_id() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
