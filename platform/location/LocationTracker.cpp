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
    bool updating = false;
    LocationSource::Token token = 0;

    void deliver(const Coordinate& coordinate) {
        if (!updating) return;
        Location fix(coordinate, fnd::Clock::now());
        if (last && (last->coordinate() == coordinate ||
                     (distanceFilter > 0 && fix.distanceFromLocation(*last) < distanceFilter))) {
            return;
        }
        std::optional<Location> old = last;
        last = fix;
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
    auto deliverLater = [loop, weak](const Coordinate& coordinate) {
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
    LocationSource::shared().removeObserver(state_->token);
}

std::optional<Location> LocationTracker::location() const { return state_->last; }

}  // namespace loc
