#pragma once

#include <utility>

namespace ui {

// Finds where moves that each lead from one place to the next, always the same way from the same
// place (the swipes of a scroll: a place is the view's offset and the screen), go round: a move
// that brings back a place an earlier one left is followed by the same moves as then, round after
// round. It is told each place in turn, with the number of moves that reached it.
//
// It holds two places whatever the number of moves: the start, so that moves that go round from it
// (pages that go round) are found at the end of their first round; and one saved each time the
// number of moves reaches a power of two (Brent's), so that a round entered only after some moves
// is found too, within twice the longer of those moves and the round, and a round.
template <class Place>
class RoundFinder {
public:
    explicit RoundFinder(Place start) : start_(start), saved_(std::move(start)) {}

    // The number of moves in a round (or in several) when the `moves`th move brought back a place
    // held, else 0.
    unsigned long reached(const Place& place, unsigned long moves) {
        if (place == start_) {
            return moves;
        }
        if (place == saved_) {
            return moves - savedAt_;
        }
        if ((moves & (moves - 1)) == 0) {
            saved_ = place;
            savedAt_ = moves;
        }
        return 0;
    }

private:
    Place start_;
    Place saved_;
    unsigned long savedAt_ = 0;
};

}  // namespace ui
