#include "NotificationCenter.h"
#include "Value.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace fnd {
namespace {

class LoopNotificationCenterTest : public ::testing::Test {
protected:
    NotificationCenter center;
    int observerA = 0, observerB = 0, observerC = 0;
    int sender = 0, otherSender = 0;
    std::vector<std::string> calls;

    NotificationCenter::Callback record(const std::string& label) {
        return [this, label](const Notification&) { calls.push_back(label); };
    }
};

TEST_F(LoopNotificationCenterTest, DeliversByNameAndObjectFilter) {
    struct Case {
        const char* name;
        const void* filter;
        const char* postedName;
        const void* postedObject;
        bool delivered;
    };
    const std::vector<Case> cases{
        {"any sender", nullptr, "accountConfig", &sender, true},
        {"any sender, none sent", nullptr, "accountConfig", nullptr, true},
        {"this sender", &sender, "accountConfig", &sender, true},
        {"other sender", &sender, "accountConfig", &otherSender, false},
        {"filter set, none sent", &sender, "accountConfig", nullptr, false},
        {"other name", nullptr, "shareSuccess", &sender, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationCenter fresh;
        int delivered = 0;
        fresh.addObserver(&observerA, "accountConfig", c.filter, [&](const Notification&) { ++delivered; });
        fresh.post(c.postedName, c.postedObject);
        EXPECT_EQ(delivered, c.delivered ? 1 : 0);
    }
}

TEST_F(LoopNotificationCenterTest, DeliversInRegistrationOrderWithNameObjectAndUserInfo) {
    const Value info = Value::dictionary({{"resume_animations", "resume_animations"}});
    center.addObserver(&observerB, "resume_animations", nullptr, [&](const Notification& n) {
        EXPECT_EQ(n.name, "resume_animations");
        EXPECT_EQ(n.object, &sender);
        EXPECT_EQ(n.userInfo, info);
        calls.push_back("B");
    });
    center.addObserver(&observerA, "resume_animations", nullptr, record("A"));
    center.addObserver(&observerC, "resume_animations", &sender, record("C"));
    center.post("resume_animations", &sender, info);
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "A", "C"}));
}

TEST_F(LoopNotificationCenterTest, ObserverRemovingItselfInsideItsCallback) {
    center.addObserver(&observerA, "endSong", nullptr, [&](const Notification&) {
        calls.push_back("A");
        center.removeObserver(&observerA);
    });
    center.addObserver(&observerB, "endSong", nullptr, record("B"));
    center.post("endSong");
    center.post("endSong");
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "B"}));
}

TEST_F(LoopNotificationCenterTest, ObserverRemovedByAnEarlierOneIsNotCalledAnyMore) {
    center.addObserver(&observerA, "stopPurchase", nullptr, [&](const Notification&) {
        calls.push_back("A");
        center.removeObserver(&observerB);
        center.addObserver(&observerC, "stopPurchase", nullptr, record("C"));
    });
    center.addObserver(&observerB, "stopPurchase", nullptr, record("B"));
    center.post("stopPurchase");
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));  // C joins from the next post on
}

TEST_F(LoopNotificationCenterTest, RemovingByNameOrTokenLeavesTheOtherRegistrations) {
    center.addObserver(&observerA, "beginSong", nullptr, record("A.begin"));
    center.addObserver(&observerA, "endSong", nullptr, record("A.end"));
    const auto token = center.addObserver(&observerB, "beginSong", nullptr, record("B.begin"));
    center.addObserver(&observerC, "beginSong", nullptr, record("C.begin"));
    center.removeObserver(&observerA, "beginSong");
    center.removeObserver(token);
    center.post("beginSong");
    center.post("endSong");
    EXPECT_EQ(calls, (std::vector<std::string>{"C.begin", "A.end"}));
}

TEST_F(LoopNotificationCenterTest, DeliversOnThePostingThread) {
    std::thread::id deliveredOn;
    center.addObserver(&observerA, "refreashPoints", nullptr,
                       [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread poster([&] { center.post("refreashPoints"); });
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(deliveredOn, posterId);
}

TEST(LoopNotificationCenter, DefaultCenterIsOneSharedInstance) {
    NotificationCenter* fromThread = nullptr;
    std::thread other([&] { fromThread = &NotificationCenter::defaultCenter(); });
    other.join();
    EXPECT_EQ(fromThread, &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace fnd
