#include "CrashRoad.h"

#include "TestingWatch.h"

#include <utility>

namespace fnd {

namespace {

thread_local bool onTheRoad = false;

TestingWatch<void(std::string_view)> lockWatch;

void tellWatch(const char* name) {
    if (const auto watch = lockWatch.current()) (*watch)(name);
}

}  // namespace

void CrashRoad::enter() { onTheRoad = true; }

CrashRoad::Lock::Lock(Mutex& mutex) : mutex_(mutex) {
    if (!onTheRoad) {
        lock();
        return;
    }
    // Recursive: the thread on the road has at once what it held when it crashed.
    owns_ = mutex_.mutex_.try_lock_for(kLockWait);
    if (owns_) tellWatch(mutex_.name_);
}

CrashRoad::Lock::~Lock() {
    if (owns_) unlock();
}

void CrashRoad::Lock::lock() {
    mutex_.mutex_.lock();
    owns_ = true;
    tellWatch(mutex_.name_);
}

void CrashRoad::Lock::unlock() {
    owns_ = false;
    mutex_.mutex_.unlock();
}

void CrashRoad::watchLocksForTesting(std::function<void(std::string_view name)> watcher) {
    lockWatch.set(std::move(watcher));
}

}  // namespace fnd
