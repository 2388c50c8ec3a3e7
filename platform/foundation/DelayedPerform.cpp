#include "DelayedPerform.h"

#include "Timer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace fnd {

namespace {

struct Request {
    const void* target;
    std::string selector;
    std::shared_ptr<Timer> timer;
};

// The pending requests of this thread's run loop.
thread_local std::vector<std::shared_ptr<Request>> pendingRequests;

void cancelMatching(const void* target, const std::string* selector) {
    std::vector<std::shared_ptr<Request>> cancelled;
    auto matches = [&](const std::shared_ptr<Request>& request) {
        return request->target == target && (selector == nullptr || request->selector == *selector);
    };
    std::copy_if(pendingRequests.begin(), pendingRequests.end(), std::back_inserter(cancelled), matches);
    std::erase_if(pendingRequests, matches);
    for (const auto& request : cancelled)
        request->timer->invalidate();
}

}  // namespace

void DelayedPerform::performAfterDelay(const void* target, std::string selector, double delay,
                                       std::function<void()> fn) {
    auto request = std::make_shared<Request>(Request{target, std::move(selector), nullptr});
    request->timer = Timer::schedule(delay, false, [fn = std::move(fn), raw = request.get()](Timer&) {
        std::erase_if(pendingRequests, [raw](const auto& pending) { return pending.get() == raw; });
        fn();
    });
    pendingRequests.push_back(std::move(request));
}

void DelayedPerform::cancelPreviousPerformRequests(const void* target) {
    cancelMatching(target, nullptr);
}

void DelayedPerform::cancelPreviousPerformRequests(const void* target, const std::string& selector) {
    cancelMatching(target, &selector);
}

}  // namespace fnd
