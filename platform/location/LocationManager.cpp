#include "LocationManager.h"

#include "Clock.h"
#include "LocationManagerDelegate.h"
#include "LocationSource.h"
#include "RunLoop.h"

namespace loc {

struct LocationManager::State {
    LocationManager* owner = nullptr;
    LocationManagerDelegate* delegate = nullptr;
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
        if (delegate) delegate->locationManagerDidUpdateToLocation(*owner, fix, old);
    }
};

LocationManager::LocationManager() : state_(std::make_shared<State>()) { state_->owner = this; }

LocationManager::~LocationManager() { stopUpdatingLocation(); }

void LocationManager::setDelegate(LocationManagerDelegate* delegate) { state_->delegate = delegate; }

LocationManagerDelegate* LocationManager::delegate() const { return state_->delegate; }

double LocationManager::distanceFilter() const { return state_->distanceFilter; }

void LocationManager::setDistanceFilter(double metres) { state_->distanceFilter = metres; }

void LocationManager::startUpdatingLocation() {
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

void LocationManager::stopUpdatingLocation() {
    if (!state_->updating) return;
    state_->updating = false;
    LocationSource::shared().removeObserver(state_->token);
}

std::optional<Location> LocationManager::location() const { return state_->last; }

}  // namespace loc
