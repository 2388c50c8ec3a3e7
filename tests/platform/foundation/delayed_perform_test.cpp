#include "Clock.h"
#include "DelayedPerform.h"
#include "runloop_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fnd {
namespace {

class LoopDelayedPerformTest : public testing::VirtualTimeTest {
protected:
    void perform(const void* target, const std::string& selector, double delay) {
        DelayedPerform::performAfterDelay(target, selector, delay, [this, target, selector] {
            performed.push_back(std::string(target == &first ? "first." : "second.") + selector);
        });
    }
    int first = 0;
    int second = 0;
    std::vector<std::string> performed;
};

TEST_F(LoopDelayedPerformTest, RunsOnTheCurrentLoopOnceTheDelayHasPassed) {
    std::vector<double> at;
    DelayedPerform::performAfterDelay(&first, "tick", 2, [&] { at.push_back(Clock::now() - kStart); });
    Clock::advance(1.9);
    EXPECT_TRUE(at.empty());
    Clock::advance(0.1);
    EXPECT_EQ(at, (std::vector<double>{2}));
}

TEST_F(LoopDelayedPerformTest, ZeroDelayRunsOnTheNextPassNotInsideTheCall) {
    perform(&first, "now", 0);
    EXPECT_TRUE(performed.empty());
    drainMain();
    EXPECT_EQ(performed, (std::vector<std::string>{"first.now"}));
}

TEST_F(LoopDelayedPerformTest, CancelReachesOnlyTheMatchingRequests) {
    struct Case {
        const char* name;
        bool withSelector;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases{
        {"whole target", false, {"second.x"}},
        {"one selector", true, {"first.y", "second.x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        performed.clear();
        perform(&first, "x", 1);
        perform(&first, "y", 1);
        perform(&second, "x", 1);
        if (c.withSelector)
            DelayedPerform::cancelPreviousPerformRequests(&first, "x");
        else
            DelayedPerform::cancelPreviousPerformRequests(&first);
        Clock::advance(1);
        EXPECT_EQ(performed, c.left);
    }
}

TEST_F(LoopDelayedPerformTest, APerformedCallCancelsAnotherPendingOne) {
    DelayedPerform::performAfterDelay(&first, "cancel", 1, [this] {
        performed.push_back("cancel");
        DelayedPerform::cancelPreviousPerformRequests(&second);
    });
    perform(&second, "late", 2);
    Clock::advance(5);
    EXPECT_EQ(performed, (std::vector<std::string>{"cancel"}));
}

TEST_F(LoopDelayedPerformTest, CancellingAfterThePerformChangesNothing) {
    perform(&first, "once", 1);
    Clock::advance(1);
    DelayedPerform::cancelPreviousPerformRequests(&first);
    perform(&first, "again", 1);
    Clock::advance(1);
    EXPECT_EQ(performed, (std::vector<std::string>{"first.once", "first.again"}));
}

}  // namespace
}  // namespace fnd
