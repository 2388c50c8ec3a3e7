#include "Clock.h"
#include "RunLoop.h"
#include "Timer.h"
#include "runloop_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace fnd {
namespace {

using testing::VirtualTimeTest;

TEST(LoopClock, VirtualTimeMovesOnlyThroughAdvance) {
    RunLoop::main();
    Clock::useVirtualTime(1000);
    EXPECT_TRUE(Clock::isVirtual());
    EXPECT_EQ(Clock::now(), 1000);
    Clock::advance(2.5);
    EXPECT_EQ(Clock::now(), 1002.5);
    Clock::advance(0);
    EXPECT_EQ(Clock::now(), 1002.5);
    EXPECT_THROW(Clock::advance(-1), std::invalid_argument);
    Clock::useRealTime();
    EXPECT_FALSE(Clock::isVirtual());
    EXPECT_GT(Clock::now(), 1.6e9);
    EXPECT_THROW(Clock::advance(1), std::logic_error);
}

TEST(LoopPoller, TheDescriptorIsReadableForWorkItsThreadQueuedBeforeOrAfterItWasTaken) {
    // On a loop of its own, which no one has watched from outside before.
    std::thread([] {
        const auto readable = [](int fd) {
            pollfd watched{fd, POLLIN, 0};
            return ::poll(&watched, 1, 0) == 1;
        };
        RunLoop& loop = RunLoop::current();
        bool ran = false;
        loop.post([&] { ran = true; });
        loop.wakePoller();
        const int fd = loop.pollDescriptor();
        EXPECT_TRUE(readable(fd)) << "taken while a call waits";
        while (loop.runOnce(0)) {
        }
        EXPECT_TRUE(ran);
        EXPECT_FALSE(readable(fd));
        loop.post([] {});
        EXPECT_FALSE(readable(fd)) << "a call posted by the loop's own thread wakes no one by itself";
        loop.wakePoller();
        EXPECT_TRUE(readable(fd));
        while (loop.runOnce(0)) {
        }
    }).join();
}

class LoopRunLoopTest : public VirtualTimeTest {
protected:
    RunLoop& loop = RunLoop::main();
};

TEST_F(LoopRunLoopTest, PostedCallsRunLaterInOrderOnePerPass) {
    std::vector<int> order;
    loop.post([&] { order.push_back(1); });
    loop.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(loop.idle());
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(loop.runOnce(0));
    EXPECT_TRUE(loop.idle());
}

TEST_F(LoopRunLoopTest, DueTimerIsServedBeforePostedCalls) {
    std::vector<const char*> order;
    loop.post([&] { order.push_back("post"); });
    Timer::schedule(0, false, [&](Timer&) { order.push_back("timer"); });
    drainMain();
    EXPECT_EQ(order, (std::vector<const char*>{"timer", "post"}));
}

TEST_F(LoopRunLoopTest, CallsPostedFromManyThreadsAllRunInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    std::array<std::vector<int>, kThreads> seen;
    int total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                loop.post([&, t, i] {
                    seen[t].push_back(i);
                    ++total;
                });
        });
    EXPECT_TRUE(spinMainUntil([&] { return total == kThreads * kPerThread; }));
    for (auto& poster : posters)
        poster.join();
    for (const auto& values : seen) {
        ASSERT_EQ(values.size(), static_cast<size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(values[i], i);
    }
}

TEST_F(LoopRunLoopTest, WakeUpFromAnotherThreadEndsABlockedRunOnce) {
    std::thread waker([&] { loop.wakeUp(); });
    EXPECT_FALSE(loop.runOnce());
    waker.join();
}

TEST_F(LoopRunLoopTest, StopFromAnotherThreadEndsRun) {
    std::atomic<bool> served{false};
    std::thread stopper([&] {
        loop.post([&] { served = true; });
        loop.stop();
    });
    loop.run();
    stopper.join();
    drainMain();
    EXPECT_TRUE(served);
}

TEST_F(LoopRunLoopTest, StopInsideACallbackEndsRunAfterThatCallback) {
    int after = 0;
    loop.post([&] { loop.stop(); });
    loop.post([&] { ++after; });
    loop.run();
    EXPECT_EQ(after, 0);
    drainMain();
    EXPECT_EQ(after, 1);
}

TEST_F(LoopRunLoopTest, RunUntilServesTimersUntilAnotherThreadAdvancesToTheDeadline) {
    std::vector<double> fired;
    for (double offset : {1.0, 2.0, 4.0})
        Timer::schedule(offset, false, [&](Timer&) { fired.push_back(Clock::now() - kStart); });
    std::thread advancer([] { Clock::advance(3); });
    loop.runUntil(kStart + 3);
    advancer.join();
    EXPECT_EQ(fired, (std::vector<double>{1, 2}));
    EXPECT_EQ(Clock::now(), kStart + 3);
    Clock::advance(1);
    EXPECT_EQ(fired, (std::vector<double>{1, 2, 4}));
}

TEST_F(LoopRunLoopTest, RealTimeTimerEndsABlockedRunOnce) {
    Clock::useRealTime();
    int fired = 0;
    Timer::schedule(0.002, false, [&](Timer&) { ++fired; });
    while (fired == 0)
        loop.runOnce();  // may also end on a wake-up; the timer itself ends the last wait
    EXPECT_EQ(fired, 1);
}

class LoopFdTest : public LoopRunLoopTest {
protected:
    void SetUp() override {
        LoopRunLoopTest::SetUp();
        ASSERT_EQ(pipe2(fds.data(), O_NONBLOCK | O_CLOEXEC), 0);
    }
    void TearDown() override {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
        LoopRunLoopTest::TearDown();
    }
    void writeByte() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
    bool readByte() {
        char byte;
        return read(fds[0], &byte, 1) == 1;
    }
    std::array<int, 2> fds{-1, -1};
};

TEST_F(LoopFdTest, ReadableFdCallsBackUntilUnwatchedInsideTheCallback) {
    std::vector<unsigned> calls;
    RunLoop::WatchId id = 0;
    id = loop.watchFd(fds[0], RunLoop::Readable, [&](unsigned events) {
        calls.push_back(events);
        EXPECT_TRUE(readByte());
        if (calls.size() == 2)
            loop.unwatchFd(id);
    });
    EXPECT_FALSE(loop.runOnce(0));
    writeByte();
    writeByte();
    writeByte();
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_FALSE(loop.runOnce(0));
    EXPECT_EQ(calls, (std::vector<unsigned>{RunLoop::Readable, RunLoop::Readable}));
    EXPECT_TRUE(readByte());  // the third byte was left for nobody
}

// A watch unwatched from another thread while its loop serves it again and again: once
// unwatchFd() has returned, its callback neither runs nor is still running. Each round races the
// unwatching against a loop that spends most of its time in the callback.
TEST(LoopUnwatchFromAnotherThread, NoCallRunsOnceUnwatchFdHasReturned) {
    struct Round {
        std::atomic<bool> unwatched{false};
        std::atomic<int> calls{0};
        std::atomic<int> late{0};
    };
    std::atomic<RunLoop*> served{nullptr};
    std::atomic<bool> stop{false};
    std::thread server([&] {
        RunLoop& loop = RunLoop::current();
        served = &loop;
        while (!stop)
            loop.runOnce();
    });
    ASSERT_TRUE(test_support::waitUntil([&] { return served.load() != nullptr; }));
    RunLoop& loop = *served;
    int late = 0;
    for (int round = 0; round < 2000 && late == 0; ++round) {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
        ASSERT_EQ(write(ends[1], "x", 1), 1);  // never read: the callback is called on every pass
        const auto state = std::make_shared<Round>();
        const RunLoop::WatchId id = loop.watchFd(ends[0], RunLoop::Readable, [state](unsigned) {
            state->late += state->unwatched ? 1 : 0;
            ++state->calls;
            std::this_thread::yield();
            state->late += state->unwatched ? 1 : 0;
        });
        ASSERT_TRUE(test_support::waitUntil([&] { return state->calls > 0; }));
        loop.unwatchFd(id);
        state->unwatched = true;
        // A call the loop had picked shows itself before the loop serves the next source.
        const auto passed = std::make_shared<std::atomic<bool>>(false);
        loop.post([passed] { *passed = true; });
        ASSERT_TRUE(test_support::waitUntil([&] { return passed->load(); }));
        late += state->late;
        close(ends[0]);
        close(ends[1]);
    }
    stop = true;
    loop.wakeUp();
    server.join();
    EXPECT_EQ(late, 0) << "calls ran after unwatchFd had returned";
}

TEST_F(LoopFdTest, IdleCallsComeAfterPostedCallsAndOneReadyDescriptorAndAreNeverStarved) {
    std::vector<std::string> order;
    // The byte is never read: the pipe stays readable, as a loop that is never idle.
    const auto id = loop.watchFd(fds[0], RunLoop::Readable, [&](unsigned) { order.push_back("fd"); });
    writeByte();
    loop.postWhenIdle([&] { order.push_back("idle 1"); });
    loop.postWhenIdle([&] { order.push_back("idle 2"); });
    loop.post([&] { order.push_back("post"); });
    for (int pass = 0; pass < 6; ++pass)
        EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(order, (std::vector<std::string>{"post", "fd", "idle 1", "fd", "idle 2", "fd"}));
    loop.unwatchFd(id);
}

TEST_F(LoopRunLoopTest, AnIdleCallRunsWhenNothingElseIsReadyAndCountsAsServed) {
    int ran = 0;
    loop.postWhenIdle([&] { ++ran; });
    EXPECT_EQ(loop.secondsUntilDue(), 0) << "a host serving the loop from its own comes back for it";
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(loop.runOnce(0));
}

TEST_F(LoopRunLoopTest, AnIdleCallFromAnotherThreadWakesTheLoopThatWaits) {
    bool ran = false;
    bool served = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    std::jthread poster;
    std::jthread watchdog;
    loop.post([&] {
        // Inside a served call the loop counts as idle only while it waits in a nested runOnce().
        poster = std::jthread([&] {
            EXPECT_TRUE(test_support::waitUntil([&] { return loop.idle(); }));
            loop.postWhenIdle([&] { ran = true; });
        });
        // Ends the wait, without serving anything, should nothing else end it.
        watchdog = std::jthread([&] {
            std::unique_lock lock(mutex);
            if (!changed.wait_for(lock, test_support::kWaitLimit, [&] { return finished; }))
                loop.wakeUp();
        });
        served = loop.runOnce();
    });
    EXPECT_TRUE(loop.runOnce(0));
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    changed.notify_all();
    EXPECT_TRUE(served);
    EXPECT_TRUE(ran);
}

TEST(LoopHandle, PostsIntoItsLoopWhileItLivesAndDropsTheCallOnceItHasEnded) {
    std::optional<RunLoop::Handle> handle;
    bool ran = false;
    std::thread([&] {
        RunLoop& loop = RunLoop::current();
        handle = loop.handle();
        EXPECT_TRUE(handle->post([&ran] { ran = true; }));
        while (!ran)
            loop.runOnce();
    }).join();
    EXPECT_TRUE(ran);

    auto held = std::make_shared<int>(0);
    EXPECT_FALSE(handle->post([held] { ADD_FAILURE() << "ran after its loop ended"; }));
    EXPECT_EQ(held.use_count(), 1) << "the call was let go on the posting thread";
}

TEST(LoopHandle, ReachesItsLoopWhileItLivesAndNotOnceItHasEnded) {
    std::optional<RunLoop::Handle> handle;
    std::thread([&] {
        RunLoop& loop = RunLoop::current();
        handle = loop.handle();
        RunLoop* reached = nullptr;
        EXPECT_TRUE(handle->reach([&](RunLoop& live) { reached = &live; }));
        EXPECT_EQ(reached, &loop);
    }).join();
    EXPECT_FALSE(handle->reach([](RunLoop&) { ADD_FAILURE() << "reached a loop that has ended"; }));
}

TEST(LoopIdleCalls, AreDroppedWithTheirLoopWithoutRunning) {
    auto held = std::make_shared<int>(0);
    bool ran = false;
    std::thread([&] { RunLoop::current().postWhenIdle([&ran, held] { ran = true; }); }).join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1) << "the call went with the thread's loop";
}

TEST_F(LoopFdTest, NestedRunOnceDoesNotReenterTheSameWatchButServesOthers) {
    int calls = 0;
    bool postedRan = false;
    const auto id = loop.watchFd(fds[0], RunLoop::Readable, [&](unsigned) {
        ++calls;
        loop.post([&] { postedRan = true; });
        EXPECT_TRUE(loop.runOnce(0));  // the posted call, not this fd again
        EXPECT_FALSE(loop.runOnce(0));
        EXPECT_TRUE(readByte());
    });
    writeByte();
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(postedRan);
    writeByte();
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(calls, 2);
    loop.unwatchFd(id);
}

TEST_F(LoopFdTest, AWatchLeftOutOfANestedWaitIsServedAgainOnceItsCallbackReturns) {
    int calls = 0;
    RunLoop::WatchId id = 0;
    id = loop.watchFd(fds[0], RunLoop::Readable, [&](unsigned) {
        if (++calls > 1) {
            EXPECT_TRUE(readByte());
            return;
        }
        EXPECT_FALSE(loop.runOnce(0));
        // Changing its events while it sits out does not bring it back into this wait.
        loop.updateFd(id, RunLoop::Readable | RunLoop::Writable);
        loop.updateFd(id, RunLoop::Readable);
        EXPECT_FALSE(loop.runOnce(0));
    });
    writeByte();
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(loop.runOnce(0));  // the byte left unread is reported again
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(loop.runOnce(0));
    loop.unwatchFd(id);
}

TEST_F(LoopFdTest, UpdateChangesTheWatchedEvents) {
    std::vector<unsigned> calls;
    const auto id = loop.watchFd(fds[1], 0, [&](unsigned events) { calls.push_back(events); });
    EXPECT_FALSE(loop.runOnce(0));
    loop.updateFd(id, RunLoop::Writable);
    EXPECT_TRUE(loop.runOnce(0));
    loop.updateFd(id, RunLoop::Readable);
    EXPECT_FALSE(loop.runOnce(0));
    EXPECT_EQ(calls, (std::vector<unsigned>{RunLoop::Writable}));
    loop.unwatchFd(id);
}

TEST_F(LoopFdTest, UpdateInsideTheCallbackTakesEffectForTheNextCall) {
    std::vector<unsigned> calls;
    RunLoop::WatchId id = 0;
    id = loop.watchFd(fds[1], RunLoop::Writable, [&](unsigned events) {
        calls.push_back(events);
        loop.updateFd(id, calls.size() == 1 ? 0u : RunLoop::Writable);
    });
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_FALSE(loop.runOnce(0));  // switched off inside the callback
    loop.updateFd(id, RunLoop::Writable);
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(calls, (std::vector<unsigned>{RunLoop::Writable, RunLoop::Writable}));
    loop.unwatchFd(id);
}

TEST_F(LoopFdTest, ClosedPeerIsReportedAsHangup) {
    unsigned seen = 0;
    const auto id = loop.watchFd(fds[0], RunLoop::Readable, [&](unsigned events) { seen = events; });
    close(fds[1]);
    fds[1] = -1;
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_TRUE(seen & RunLoop::Hangup);
    loop.unwatchFd(id);
}

TEST_F(LoopFdTest, AWatchOfHangupsAloneIsToldOfAClosedPeer) {
    unsigned seen = 0;
    const auto id = loop.watchFd(fds[0], RunLoop::Hangup, [&](unsigned events) { seen = events; });
    writeByte();
    EXPECT_FALSE(loop.runOnce(0));  // readable, which it does not watch
    close(fds[1]);
    fds[1] = -1;
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_TRUE(seen & RunLoop::Hangup);
    loop.unwatchFd(id);
}

// Gives `fd` the number `number` (the lowest free one is often that number already).
int moveTo(int fd, int number) {
    if (fd == number) return fd;
    const int moved = dup2(fd, number);
    close(fd);
    return moved;
}

// libcurl closes the socket of a failed connection attempt before it asks for the watch to go, and
// another thread may have reused the number by then.
TEST_F(LoopFdTest, AWatchWhoseFdWasClosedFirstEndsWhateverItsNumberNamesByThen) {
    const std::string file = ::testing::TempDir() + "loop-fd-reused";
    const struct {
        const char* name;
        // Gives the number the watched fd had something else to name, or nothing; the fd it opened.
        int (*reuse)(int number, const std::string& file);
    } reuses[] = {
        {"nothing", [](int, const std::string&) { return -1; }},
        {"a pipe the loop does not watch",
         [](int number, const std::string&) {
             int other[2];
             if (pipe2(other, O_CLOEXEC) != 0) return -1;
             close(other[1]);
             return moveTo(other[0], number);
         }},
        {"a regular file",
         [](int number, const std::string& path) {
             const int opened = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             return opened < 0 ? -1 : moveTo(opened, number);
         }},
    };
    // What the watch's owner does between the closing and the unwatching: libcurl changes the
    // events it waits for on a socket as well as ending the watch.
    const struct {
        const char* name;
        std::optional<unsigned> events;
    } updates[] = {
        {"", std::nullopt},
        {", the watch's events dropped first", 0u},
        {", the watch's events changed first", RunLoop::Readable | RunLoop::Writable},
    };
    for (const auto& reuse : reuses) {
        for (const auto& update : updates) {
            SCOPED_TRACE(std::string("the number names ") + reuse.name + update.name);
            int watched[2];
            ASSERT_EQ(pipe2(watched, O_NONBLOCK | O_CLOEXEC), 0);
            const auto id = loop.watchFd(watched[0], RunLoop::Readable, [](unsigned) { ADD_FAILURE(); });
            close(watched[0]);
            const int reused = reuse.reuse(watched[0], file);
            ASSERT_EQ(reused, std::string_view(reuse.name) == "nothing" ? -1 : watched[0]);
            if (update.events) {
                EXPECT_NO_THROW(loop.updateFd(id, *update.events));
            }
            EXPECT_NO_THROW(loop.unwatchFd(id));
            // The loop goes on serving its other watches.
            const auto again = loop.watchFd(fds[0], RunLoop::Readable, [&](unsigned) { EXPECT_TRUE(readByte()); });
            writeByte();
            EXPECT_TRUE(loop.runOnce(0));
            loop.unwatchFd(again);
            if (reused >= 0) close(reused);
            close(watched[1]);
        }
    }
    std::remove(file.c_str());
}

// epoll keeps a registration for as long as the open file lives, not the descriptor: a watched
// descriptor closed while a duplicate or a child process keeps its file open, then unwatched, must
// not stay in the loop's set, where a readable file would wake the loop for ever. Each case runs on
// a loop of its own, whose descriptor says whether anything in its set is ready.
TEST(LoopClosedFd, AWatchEndedAfterItsFdWasClosedLeavesNothingReadyWhileTheFileLivesOn) {
    // Keeps the file of `fd` open elsewhere; release() lets it go.
    class OtherHolder {
    public:
        virtual ~OtherHolder() = default;
        virtual void release() = 0;
    };
    class Duplicate : public OtherHolder {
    public:
        explicit Duplicate(int fd) : fd_(dup(fd)) { EXPECT_GE(fd_, 0); }
        void release() override { close(fd_); }

    private:
        int fd_;
    };
    // A child that holds every descriptor it was born with until the parent closes its end of a
    // pipe.
    class Child : public OtherHolder {
    public:
        explicit Child(int) {
            int pipeFds[2];
            EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
            pid_ = fork();
            if (pid_ == 0) {
                close(pipeFds[1]);
                char byte;
                while (read(pipeFds[0], &byte, 1) < 0 && errno == EINTR) {
                }
                _exit(0);
            }
            EXPECT_GT(pid_, 0);
            close(pipeFds[0]);
            release_ = pipeFds[1];
        }
        void release() override {
            close(release_);
            int status = 0;
            EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        }

    private:
        pid_t pid_ = -1;
        int release_ = -1;
    };
    const struct {
        const char* name;
        std::function<std::unique_ptr<OtherHolder>(int fd)> holdOpen;
    } holders[] = {
        {"a duplicate", [](int fd) { return std::make_unique<Duplicate>(fd); }},
        {"a child process", [](int fd) { return std::make_unique<Child>(fd); }},
    };
    for (const auto& holder : holders) {
        for (const bool updatedFirst : {false, true}) {
            SCOPED_TRACE(std::string("the file held open by ") + holder.name +
                         (updatedFirst ? ", the watch's events changed after the closing" : ""));
            std::thread([&] {
                RunLoop& loop = RunLoop::current();
                int fds[2];
                ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
                ASSERT_EQ(write(fds[1], "x", 1), 1);  // the read end stays readable
                int calls = 0;
                const auto id = loop.watchFd(fds[0], RunLoop::Readable, [&](unsigned) { ++calls; });
                const std::unique_ptr<OtherHolder> other = holder.holdOpen(fds[0]);
                close(fds[0]);
                if (updatedFirst) {
                    EXPECT_NO_THROW(loop.updateFd(id, RunLoop::Readable | RunLoop::Writable));
                }
                EXPECT_NO_THROW(loop.unwatchFd(id));

                pollfd ready{loop.pollDescriptor(), POLLIN, 0};
                EXPECT_EQ(::poll(&ready, 1, 0), 0) << "the loop's set still reports the file";
                EXPECT_FALSE(loop.runOnce(0));
                EXPECT_EQ(calls, 0);
                other->release();
                close(fds[1]);
            }).join();
        }
    }
}

TEST_F(LoopFdTest, SecondWatchOfOneFdIsRefused) {
    const auto id = loop.watchFd(fds[0], RunLoop::Readable, [](unsigned) {});
    EXPECT_THROW(loop.watchFd(fds[0], RunLoop::Readable, [](unsigned) {}), std::system_error);
    loop.unwatchFd(id);
    const auto again = loop.watchFd(fds[0], RunLoop::Readable, [](unsigned) {});
    loop.unwatchFd(again);
}

}  // namespace
}  // namespace fnd
