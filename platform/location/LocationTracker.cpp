#include "LocationTracker.h"

#include "Clock.h"
#include "LocationTrackerDelegate.h"
#include "LocationSource.h"
#include "RunLoop.h"

namespace loc {

struct LocationTracker::State {
    LocationTracker* owner = nullptr;
    LocationTrackerDelegate* delegate = nullptr;
    double distanceFilter = kDistanceFilterNone;
    std::optional<Location> last;
    // Whether `last` was reported since the updates started and the position was not lost since:
    // the distance filter counts from it.
    bool located = false;
    bool updating = false;
    LocationSource::Token token = 0;

    void deliver(const std::optional<Coordinate>& coordinate) {
        if (!updating) return;
        if (!coordinate) {
            if (!located) return;
            located = false;
            if (delegate) delegate->didLoseLocation(*owner);
            return;
        }
        Location fix(*coordinate, fnd::Clock::now());
        if (located && (last->coordinate() == *coordinate ||
                        (distanceFilter > 0 && fix.distanceFromLocation(*last) < distanceFilter))) {
            return;
        }
        std::optional<Location> old = last;
        last = fix;
        located = true;
        if (delegate) delegate->didUpdateToLocation(*owner, fix, old);
    }
};

LocationTracker::LocationTracker() : state_(std::make_shared<State>()) { state_->owner = this; }

LocationTracker::~LocationTracker() { stopUpdatingLocation(); }

void LocationTracker::setDelegate(LocationTrackerDelegate* delegate) { state_->delegate = delegate; }

LocationTrackerDelegate* LocationTracker::delegate() const { return state_->delegate; }

double LocationTracker::distanceFilter() const { return state_->distanceFilter; }

void LocationTracker::setDistanceFilter(double metres) { state_->distanceFilter = metres; }

void LocationTracker::startUpdatingLocation() {
    if (state_->updating) return;
    state_->updating = true;
    fnd::RunLoop* loop = &fnd::RunLoop::current();
    std::weak_ptr<State> weak = state_;
    auto deliverLater = [loop, weak](const std::optional<Coordinate>& coordinate) {
        loop->post([weak, coordinate] {
            if (auto state = weak.lock()) state->deliver(coordinate);
        });
    };
    LocationSource& source = LocationSource::shared();
    state_->token = source.addObserver(deliverLater);
    if (auto coordinate = source.currentCoordinate()) deliverLater(*coordinate);
}

void LocationTracker::stopUpdatingLocation() {
    if (!state_->updating) return;
    state_->updating = false;
    state_->located = false;
    LocationSource::shared().removeObserver(state_->token);
}

std::optional<Location> LocationTracker::location() const { return state_->last; }

}  // namespace loc
