/*
 * Lets exactly one thread read the SSID list and build the index, then hands the result to every
 * waiter through that waiter's own run loop. run() claims the build under the mutex, publishes the
 * index together with finished_, and only then posts the answers, outside the lock. wait() either
 * posts its answer at once or queues it for run() to post, then serves its loop until that answer
 * has run.
 */
#include "BRQPhoneBookSsidIndexBuild.h"

#include "BRQLog.h"
#include "BRQPhoneBookSsidIndex.h"
#include "RunLoop.h"
#include "Task.h"

#include <exception>

BRQPhoneBookSsidIndexBuild::BRQPhoneBookSsidIndexBuild(fnd::FileIdentity file, timespec readAt)
    : file_(std::move(file)), readAt_(readAt) {}

void BRQPhoneBookSsidIndexBuild::run(const ListReader& read) {
    {
        std::lock_guard lock(mutex_);
        // A later run returns at once without answering anyone; its callers' waits are answered by
        // the run that began first.
        if (begun_) return;
        begun_ = true;
    }
    std::shared_ptr<const BRQPhoneBookSsidIndex> index;
    try {
        std::optional<std::vector<std::string>> list = read();
        if (list && !fnd::Task::cancelRequested())
            index = std::make_shared<const BRQPhoneBookSsidIndex>(std::move(*list));
    } catch (const std::exception& failure) {
        BRQ_LOG_ERROR("the SSID index of %s was not built: %s", file_.path.c_str(), failure.what());
    }
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        index_ = std::move(index);
        // Taking the waiters in the same locked step that sets finished_ means a wait() that comes
        // later posts its own answer, so none is lost or answered twice.
        waiters.swap(waiters_);
    }
    for (Waiter& waiter : waiters) waiter.loop->post(std::move(waiter.answer));
}

bool BRQPhoneBookSsidIndexBuild::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::shared_ptr<const BRQPhoneBookSsidIndex> BRQPhoneBookSsidIndexBuild::index() const {
    std::lock_guard lock(mutex_);
    return index_;
}

bool BRQPhoneBookSsidIndexBuild::standsFor(const fnd::FileIdentity& file) const {
    std::lock_guard lock(mutex_);
    if (!(file_ == file)) return false;
    // An unfinished build speaks for its identity; a finished one does only when it has an index
    // and file_.changedBefore(readAt_) holds.
    return !finished_ || (index_ && file_.changedBefore(readAt_));
}

std::shared_ptr<const BRQPhoneBookSsidIndex> BRQPhoneBookSsidIndexBuild::wait() {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    // Set by the answer, which runs on this thread.
    const auto answered = std::make_shared<bool>(false);
    std::function<void()> answer = [answered] { *answered = true; };
    {
        std::lock_guard lock(mutex_);
        // Posting even when already finished keeps the answer behind the calls already queued on
        // this loop.
        if (finished_) loop.post(std::move(answer));
        else waiters_.push_back({&loop, std::move(answer)});
    }
    while (!*answered) loop.runOnce();
    std::lock_guard lock(mutex_);
    return index_;
}
