/*
 * Creates timers and passes their queries and changes to the run loop that holds them. Each
 * schedule overload fixes the first fire date and ends in scheduleAt(), which builds the timer and
 * adds it to the loop. invalidate(), fireDate() and setFireDate() go through RunLoop's static
 * functions with the timer's loop handle. fire() is how the loop reaches the callback.
 */
#include "Timer.h"

#include "Clock.h"
#include "RunLoop.h"

namespace fnd {

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats, Callback callback) {
    return schedule(interval, repeats, std::move(callback), RunLoop::current());
}

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats, Callback callback, RunLoop& loop) {
    return scheduleAt(Clock::now() + interval, interval, repeats, std::move(callback), loop);
}

std::shared_ptr<Timer> Timer::scheduleAt(double fireDate, double interval, bool repeats,
                                         Callback callback, RunLoop& loop) {
    // A repeating timer with an interval of 0 or less is stored as one-shot: scheduleAt(t, 0,
    // true, ...) fires once.
    auto timer = std::make_shared<Timer>(ConstructionKey{}, fireDate, interval, repeats && interval > 0,
                                         std::move(callback), loop);
    loop.addTimer(timer);
    return timer;
}

Timer::Timer(ConstructionKey, double fireDate, double interval, bool repeats, Callback callback,
             RunLoop& loop)
    : fireDate_(fireDate), interval_(interval), repeats_(repeats), callback_(std::move(callback)),
      loop_(loop.handle()) {}

Timer::~Timer() = default;

void Timer::invalidate() {
    RunLoop::removeTimer(loop_, *this);
}

bool Timer::isValid() const {
    return valid_;
}

double Timer::fireDate() const {
    return RunLoop::fireDateOf(loop_, *this);
}

void Timer::setFireDate(double fireDate) {
    RunLoop::moveTimer(loop_, *this, fireDate);
}

double Timer::interval() const {
    return interval_;
}

bool Timer::repeats() const {
    return repeats_;
}

void Timer::fire() {
    callback_(*this);
}

}  // namespace fnd
