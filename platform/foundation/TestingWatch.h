#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace fnd {

template <typename Signature>
class TestingWatch;

// A function that tests set to watch a step of the code (and, where the step asks for an answer,
// to steer it). Set and cleared from any thread; a step asks current() and calls what it gets
// outside the lock, so a watch may set another. Without a watch set, current() costs one atomic
// load. Constant-initialised, so a watch at namespace scope is ready before any static
// constructor runs.
template <typename R, typename... Args>
class TestingWatch<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    // Sets the watch; an empty function clears it.
    void set(Function function) {
        // Made before the lock is taken, so that nothing under it can throw and leave it held.
        std::shared_ptr<const Function> made = function ? std::make_shared<const Function>(std::move(function)) : nullptr;
        std::lock_guard lock(mutex_);
        function_.swap(made);
        isSet_.store(function_ != nullptr, std::memory_order_release);
    }

    // The watch as it is now, or null when none is set.
    std::shared_ptr<const Function> current() const {
        if (!isSet_.load(std::memory_order_acquire)) return nullptr;
        std::lock_guard lock(mutex_);
        return function_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Function> function_;
    std::atomic<bool> isSet_{false};
};

}  // namespace fnd
