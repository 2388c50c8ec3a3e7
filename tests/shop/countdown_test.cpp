/*
 * Checks two countdown pieces against the time controls from ShopTest. The first is the text
 * formatter, run through a table of seconds, each with the expected hh:mm:ss text or no text. The
 * second is SecondsCountdown, whose callbacks are recorded while the tests advance time and drain
 * the main queue.
 */
#include "ShopTest.h"

#include "Clock.h"
#include "CountdownText.h"
#include "SecondsCountdown.h"

namespace shop_test {
namespace {

// One formatter case; name labels the generated test and its printout, and an empty text means no
// string is expected, as for zero or negative seconds.
struct TextCase {
    const char* name;
    std::int64_t seconds;
    std::optional<std::string> text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CountdownTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CountdownTextTest, WritesHoursMinutesAndSecondsWithTwoDigitsAtLeast) {
    EXPECT_EQ(CountdownText::lefttimeStringFromInt(GetParam().seconds), GetParam().text);
}

// Hours are not capped at two digits: 363661 is 101 hours (363600) plus 61 seconds, giving
// 101:01:01.
INSTANTIATE_TEST_SUITE_P(Seconds, CountdownTextTest,
                         ::testing::Values(TextCase{"Negative", -5, std::nullopt}, TextCase{"Zero", 0, std::nullopt},
                                           TextCase{"OneSecond", 1, "00:00:01"},
                                           TextCase{"FiftyNineSeconds", 59, "00:00:59"},
                                           TextCase{"AnHourLessASecond", 3599, "00:59:59"},
                                           TextCase{"NinetySeconds", 90, "00:01:30"},
                                           TextCase{"TenHours", 36000, "10:00:00"},
                                           TextCase{"AHundredHours", 360000, "100:00:00"},
                                           TextCase{"AHundredHoursAndMore", 363661, "101:01:01"}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

using SecondsCountdownTest = ShopTest;

TEST_F(SecondsCountdownTest, TicksAtOnceThenEverySecondAndEndsWhenTheTimeHasCome) {
    std::vector<std::int64_t> ticks;
    int done = 0;
    // Ends three seconds after kStart, so the ticks should read 3, 2, 1 and the next second should
    // fire the end callback instead of a tick of 0.
    SecondsCountdown countdown(static_cast<std::int64_t>(kStart) + 3, [&](std::int64_t left) { ticks.push_back(left); },
                               [&] { ++done; });
    // The first tick comes without advancing time but not synchronously, hence the spin.
    ASSERT_TRUE(spinUntil([&] { return !ticks.empty(); }));
    EXPECT_EQ(ticks, std::vector<std::int64_t>{3});
    EXPECT_TRUE(countdown.isRunning());
    tick(2);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{3, 2, 1}));
    tick();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(countdown.isRunning());
    tick(3);
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_EQ(done, 1);
}

TEST_F(SecondsCountdownTest, NothingReachesTheMainQueueAfterCancel) {
    int calls = 0;
    // Both callbacks bump one counter, so a late tick and a late end call both show up.
    SecondsCountdown countdown(static_cast<std::int64_t>(kStart) + 60, [&](std::int64_t) { ++calls; }, [&] { ++calls; });
    ASSERT_TRUE(spinUntil([&] { return calls == 1; }));
    tick();
    countdown.cancel();
    // Drains work queued before the cancel so only later calls are counted; the end, due at 60
    // seconds, falls inside the 100 ticks that follow.
    settle();
    const int before = calls;
    tick(100);
    EXPECT_EQ(calls, before);
    EXPECT_FALSE(countdown.isRunning());
}

}  // namespace
}  // namespace shop_test
