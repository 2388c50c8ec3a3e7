#include "ThreadGroup.h"

#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace fnd {

// One thread of a group.
struct ThreadGroupMember {
    std::thread thread;
    bool ended = false;
    // The loop the cancel handlers run on: the thread's own, taken by its first onCancel().
    RunLoop* loop = nullptr;
    std::vector<std::function<void()>> cancelHandlers;
};

// Shared by a group and its threads, so that a thread left running after the bounded wait still
// finds it.
struct ThreadGroupState {
    mutable std::mutex mutex;
    // Signalled when a thread ends, when a call handed to the main loop has run or been dropped,
    // and at the cancel.
    std::condition_variable changed;
    // Written under `mutex`; read without it where a late answer does no harm.
    std::atomic<bool> cancelled{false};
    std::list<std::shared_ptr<ThreadGroupMember>> members;
    int handOvers = 0;
};

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Every group of the process, for the quit.
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<ThreadGroupState>> groups;
    bool quitting = false;
};

// Never destroyed: groups kept in statics still leave it while the process exits.
Registry& registry() {
    static Registry* const instance = std::make_unique<Registry>().release();
    return *instance;
}

// The group and member of the calling thread, on a group's threads.
struct Belonging {
    std::shared_ptr<ThreadGroupState> state;
    std::shared_ptr<ThreadGroupMember> member;
};
thread_local Belonging belonging;

Deadline deadlineIn(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// Counts a call handed to the main loop off once it has run or been dropped.
struct HandOverEnd {
    ThreadGroupState& state;
    ~HandOverEnd() {
        {
            std::lock_guard lock(state.mutex);
            --state.handOvers;
        }
        state.changed.notify_all();
    }
};

// On the member's own thread.
void runCancelHandlers(ThreadGroupState& state, ThreadGroupMember& member) {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(state.mutex);
        handlers.swap(member.cancelHandlers);
    }
    for (const auto& handler : handlers) handler();
}

void cancel(const std::shared_ptr<ThreadGroupState>& state) {
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled.exchange(true)) return;
        for (const auto& member : state->members) {
            // A thread that has not ended still has its loop.
            if (member->ended || member->cancelHandlers.empty()) continue;
            member->loop->post([state, member] { runCancelHandlers(*state, *member); });
        }
    }
    state->changed.notify_all();
}

// Waits until `deadline` for every thread of the group but the calling one to end, joins those
// that did and lets the others go; true when all ended.
bool join(ThreadGroupState& state, Deadline deadline) {
    std::vector<std::thread> ended;
    bool allEnded = true;
    {
        std::unique_lock lock(state.mutex);
        const ThreadGroupMember* const self = belonging.member.get();
        state.changed.wait_until(lock, deadline, [&] {
            return std::all_of(state.members.begin(), state.members.end(),
                               [&](const auto& member) { return member->ended || member.get() == self; });
        });
        for (const auto& member : state.members) {
            if (member->ended) {
                ended.push_back(std::move(member->thread));
            } else {
                member->thread.detach();
                allEnded = false;
            }
        }
        state.members.clear();
    }
    for (std::thread& thread : ended) thread.join();
    return allEnded;
}

// Takes the threads of the group that have ended out of it, to be joined outside the group's lock.
std::vector<std::thread> takeEnded(ThreadGroupState& state) {
    std::vector<std::thread> ended;
    for (auto member = state.members.begin(); member != state.members.end();) {
        if ((*member)->ended) {
            ended.push_back(std::move((*member)->thread));
            member = state.members.erase(member);
        } else {
            ++member;
        }
    }
    return ended;
}

}  // namespace

ThreadGroup::ThreadGroup() : state_(std::make_shared<ThreadGroupState>()) {
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    if (all.quitting) {
        state_->cancelled = true;
        return;
    }
    std::erase_if(all.groups, [](const auto& group) { return group.expired(); });
    all.groups.push_back(state_);
}

ThreadGroup::~ThreadGroup() {
    cancelAndJoin();
    Registry& all = registry();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.groups, [this](const auto& group) { return group.expired() || group.lock() == state_; });
}

bool ThreadGroup::start(std::function<void()> fn) {
    RunLoop::main();
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return false;
        ended = takeEnded(*state_);
        auto member = std::make_shared<ThreadGroupMember>();
        member->thread = std::thread([state = state_, member, fn = std::move(fn)] {
            belonging = {state, member};
            fn();
            std::vector<std::function<void()>> handlers;
            {
                std::lock_guard lock(state->mutex);
                member->ended = true;
                member->loop = nullptr;
                handlers.swap(member->cancelHandlers);
            }
            state->changed.notify_all();
            handlers.clear();
            belonging = {};
        });
        state_->members.push_back(std::move(member));
    }
    for (std::thread& thread : ended) thread.join();
    return true;
}

int ThreadGroup::pending() const {
    std::lock_guard lock(state_->mutex);
    const auto running = std::count_if(state_->members.begin(), state_->members.end(),
                                       [](const auto& member) { return !member->ended; });
    return static_cast<int>(running) + state_->handOvers;
}

bool ThreadGroup::isCancelled() const {
    return state_->cancelled;
}

bool ThreadGroup::cancelAndJoin(double seconds) {
    cancel(state_);
    return join(*state_, deadlineIn(seconds));
}

bool ThreadGroup::cancelAllAndJoin(double seconds) {
    std::vector<std::shared_ptr<ThreadGroupState>> groups;
    {
        Registry& all = registry();
        std::lock_guard lock(all.mutex);
        all.quitting = true;
        for (const auto& weak : all.groups) {
            if (auto group = weak.lock()) groups.push_back(std::move(group));
        }
    }
    for (const auto& group : groups) cancel(group);
    const Deadline deadline = deadlineIn(seconds);
    bool allEnded = true;
    for (const auto& group : groups) allEnded = join(*group, deadline) && allEnded;
    return allEnded;
}

bool ThreadGroup::cancelRequested() {
    return belonging.state && belonging.state->cancelled;
}

void ThreadGroup::onCancel(std::function<void()> fn) {
    const Belonging& mine = belonging;
    if (!mine.state) return;
    RunLoop& loop = RunLoop::current();
    {
        std::lock_guard lock(mine.state->mutex);
        if (!mine.state->cancelled) {
            mine.member->loop = &loop;
            mine.member->cancelHandlers.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

bool ThreadGroup::performOnMainFromMember(std::function<void()>& fn, bool wait) {
    const std::shared_ptr<ThreadGroupState> state = belonging.state;
    if (!state) return false;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return true;
        ++state->handOvers;
    }
    if (!wait) {
        RunLoop::main().post([state, fn = std::move(fn)] {
            const HandOverEnd end{*state};
            if (!state->cancelled) fn();
        });
        return true;
    }

    // The waiting caller's `fn` is only touched while the caller still waits for it.
    struct Call {
        bool running = false;
        bool done = false;
        bool dropped = false;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    RunLoop::main().post([state, call, &fn] {
        {
            std::lock_guard lock(state->mutex);
            if (call->dropped) return;
            if (state->cancelled) {
                call->dropped = true;
                --state->handOvers;
            } else {
                call->running = true;
            }
        }
        if (call->running) {
            try {
                fn();
            } catch (...) {
                call->error = std::current_exception();
            }
            std::lock_guard lock(state->mutex);
            call->done = true;
            --state->handOvers;
        }
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return call->done || call->dropped || (state->cancelled && !call->running); });
    if (!call->done) {
        if (!call->dropped) {
            call->dropped = true;
            --state->handOvers;
        }
        return true;
    }
    if (call->error) std::rethrow_exception(call->error);
    return true;
}

}  // namespace fnd
