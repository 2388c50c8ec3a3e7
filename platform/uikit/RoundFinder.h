#pragma once

#include <map>
#include <utility>

namespace ui {

// Finds where moves that each lead from one place to the next, always the same way from the same
// place (the swipes of a scroll: a place is the view's offset and the screen), go round: a move
// that brings back a place an earlier one left is followed by the same moves as then, round after
// round. It is told each place in turn, with the number of moves that reached it.
template <class Place>
class RoundFinder {
public:
    explicit RoundFinder(Place start) { seen_.emplace(std::move(start), 0); }

    // The number of moves in a round when the `moves`th move brought back an earlier place, else 0.
    unsigned long reached(const Place& place, unsigned long moves) {
        auto [earlier, fresh] = seen_.emplace(place, moves);
        return fresh ? 0 : moves - earlier->second;
    }

private:
    std::map<Place, unsigned long> seen_;
};

}  // namespace ui
