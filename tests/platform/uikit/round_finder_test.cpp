#include "RoundFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <string>

namespace ui::testing {
namespace {

// A place that counts how many of its kind are held at once.
class Counted {
public:
    explicit Counted(long value) : value_(value) { ++held; }
    Counted(const Counted& other) : value_(other.value_) { ++held; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --held; }
    bool operator==(const Counted&) const = default;
    auto operator<=>(const Counted&) const = default;
    static inline long held = 0;

private:
    long value_;
};

// Places that never come back (the swipes down a list without end) are not all kept: what the
// finder holds stays the same however many it was told of.
TEST(RoundFinderTest, PlacesThatNeverComeBackAreNotAllKept) {
    RoundFinder<Counted> rounds(Counted(0));
    long most = 0;
    for (unsigned long moves = 1; moves <= 10000; ++moves) {
        EXPECT_EQ(rounds.reached(Counted(static_cast<long>(moves)), moves), 0u);
        most = std::max(most, Counted::held);
    }
    EXPECT_LE(most, 3);
}

struct Shape {
    const char* name;
    unsigned long runIn;  // the moves before the first place that comes back
    unsigned long round;  // the moves of a round
};

void PrintTo(const Shape& c, std::ostream* os) { *os << c.name; }

class RoundShapeTest : public ::testing::TestWithParam<Shape> {};

// Moves that go round, from the start or after a run-in, are found to: the round it gives is a
// whole number of rounds, said only once a place came back, and within the moves of twice the
// longer of the run-in and the round, and a round.
TEST_P(RoundShapeTest, ARoundIsFoundWhereverItBegins) {
    const Shape& c = GetParam();
    const auto place = [&c](unsigned long moves) {
        return moves < c.runIn ? moves : c.runIn + (moves - c.runIn) % c.round;
    };
    RoundFinder<unsigned long> rounds(place(0));
    const unsigned long limit = 2 * std::max(c.runIn, c.round) + c.round;
    unsigned long found = 0;
    unsigned long moves = 1;
    for (; moves <= limit && found == 0; ++moves) {
        found = rounds.reached(place(moves), moves);
    }
    ASSERT_GT(found, 0u) << "no round within " << limit << " moves";
    --moves;
    EXPECT_GE(moves, c.runIn + c.round);
    EXPECT_EQ(found % c.round, 0u) << found;
    EXPECT_LE(found, moves);
    EXPECT_EQ(place(moves), place(moves - found));
}

INSTANTIATE_TEST_SUITE_P(Shapes, RoundShapeTest,
                         ::testing::Values(Shape{"FromTheStart", 0, 5}, Shape{"ALongRoundFromTheStart", 0, 37},
                                           Shape{"AfterARunIn", 3, 5}, Shape{"AShortRoundAfterALongRunIn", 100, 3},
                                           Shape{"ALongRoundAfterAShortRunIn", 2, 50},
                                           Shape{"OnePlaceAfterARunIn", 4, 1}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui::testing
