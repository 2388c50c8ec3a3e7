#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "CAsyncObject_IOS.h"
#include "Clock.h"
#include "RunLoop.h"
#include "transport_test_support.h"

namespace {

using test_support::serveReady;

// A deferred step that counts its runs in a counter that outlives it, and arms itself again
// `rearm` times.
class CountingStep : public CAsyncObject_IOS {
public:
    explicit CountingStep(int& runs)
        : m_runs(runs)
    {
    }
    void OnRun() override
    {
        ++m_runs;
        if (rearm > 0) {
            --rearm;
            AfterExecute(2);
        }
    }
    int rearm = 0;

private:
    int& m_runs;
};

class AsyncObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime();
    }
    void TearDown() override { fnd::Clock::useRealTime(); }

    int runs = 0;
    CountingStep step{runs};
};

TEST_F(AsyncObjectTest, RunsOnceOnTheNextPassWithoutWaitingForTheInterval)
{
    const double before = fnd::Clock::now();
    step.AfterExecute(2);
    EXPECT_EQ(runs, 0) << "never inside AfterExecute";
    EXPECT_TRUE(step.IsPending());

    serveReady();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fnd::Clock::now(), before);
    EXPECT_FALSE(step.IsPending());

    fnd::Clock::advance(10);
    serveReady();
    EXPECT_EQ(runs, 1) << "the interval never repeats the step";
}

TEST_F(AsyncObjectTest, AStepThatArmsAgainRunsOnTheFollowingPassUntilTheChainEnds)
{
    step.rearm = 2;
    step.AfterExecute(2);
    EXPECT_TRUE(fnd::RunLoop::current().runOnce(0));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(step.IsPending());
    EXPECT_TRUE(fnd::RunLoop::current().runOnce(0));
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(fnd::RunLoop::current().runOnce(0));
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(step.IsPending());
    serveReady();
    EXPECT_EQ(runs, 3);
}

TEST_F(AsyncObjectTest, ArmingTwiceBeforeThePassRunsTheStepOnce)
{
    step.AfterExecute(2);
    step.AfterExecute(2);
    serveReady();
    EXPECT_EQ(runs, 1);
}

TEST_F(AsyncObjectTest, CancelBeforeThePassWithdrawsTheStep)
{
    step.AfterExecute(2);
    step.Cancel();
    EXPECT_FALSE(step.IsPending());
    serveReady();
    EXPECT_EQ(runs, 0);
}

TEST_F(AsyncObjectTest, CancelWhenIdleOrAfterTheStepRanChangesNothing)
{
    step.Cancel();
    step.AfterExecute(2);
    serveReady();
    step.Cancel();
    EXPECT_EQ(runs, 1);

    // Still usable afterwards.
    step.AfterExecute(2);
    serveReady();
    EXPECT_EQ(runs, 2);
}

TEST_F(AsyncObjectTest, AnObjectDestroyedWhileItsStepIsPendingNeverRuns)
{
    int destroyedRuns = 0;
    auto doomed = std::make_unique<CountingStep>(destroyedRuns);
    doomed->AfterExecute(2);
    doomed.reset();
    serveReady();
    fnd::Clock::advance(5);
    serveReady();
    EXPECT_EQ(destroyedRuns, 0);
}

TEST_F(AsyncObjectTest, TheStepRunsOnTheLoopOfTheThreadThatArmedIt)
{
    std::thread::id ranOn;
    class ThreadStep : public CAsyncObject_IOS {
    public:
        explicit ThreadStep(std::thread::id& ranOn)
            : m_ranOn(ranOn)
        {
        }
        void OnRun() override { m_ranOn = std::this_thread::get_id(); }

    private:
        std::thread::id& m_ranOn;
    };

    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        ThreadStep threadStep(ranOn);
        threadStep.AfterExecute(2);
        while (threadStep.IsPending() && fnd::RunLoop::current().runOnce(1)) {
        }
    });
    thread.join();
    EXPECT_EQ(ranOn, worker);
}

}  // namespace
