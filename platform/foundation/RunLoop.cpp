#include "RunLoop.h"

#include "Clock.h"
#include "Timer.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnd {

namespace {

constexpr std::uint64_t kWakeUpToken = 0;

std::system_error systemError(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

// Every loop of the process, for Clock::advance and the main loop.
struct Registry {
    std::mutex mutex;
    std::vector<RunLoop*> loops;
    std::vector<RunLoop*> settlers;  // loops whose thread waits in RunLoop::settleAll
    std::atomic<int> settlerCount{0};
    // Bumped whenever a loop gets or finishes work, so a settler can tell that a pass over every
    // loop saw one consistent state.
    std::atomic<std::uint64_t> activity{0};
    std::atomic<RunLoop*> main{nullptr};
    std::atomic<unsigned long long> timerSequence{0};
};

// Never destroyed, like the main loop: threads still running while the process exits (the global
// queue, a watch thread) may still post, schedule and wake.
Registry& registry() {
    static Registry* const instance = std::make_unique<Registry>().release();
    return *instance;
}

thread_local std::unique_ptr<RunLoop> ownedLoop;  // ends with its thread, unless it is the main loop
thread_local RunLoop* currentLoop = nullptr;

// Timers ordered by fire date, then by scheduling sequence.
struct TimerKey {
    double fireDate;
    unsigned long long sequence;
    bool operator<(const TimerKey& other) const {
        if (fireDate != other.fireDate)
            return fireDate < other.fireDate;
        return sequence < other.sequence;
    }
};

// A watched descriptor. The epoll set holds the loop's own duplicate of it, never the caller's
// number: epoll keeps a registration for as long as the open file lives, and can take one out only
// through a descriptor of that file under the number it was added with. The caller may close its
// descriptor first (libcurl does) while a duplicate or a child process keeps the file open, and its
// number may name another file by the time the watch goes; the duplicate still takes the
// registration out, and is closed with the watch.
struct Watch {
    Watch(int fd, int own, unsigned events, RunLoop::FdCallback callback)
        : fd(fd), own(own), events(events), callback(std::move(callback)) {}
    ~Watch() { close(own); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    int fd;   // the caller's number (one watch per number)
    int own;  // the loop's duplicate, the one in the epoll set
    unsigned events;
    RunLoop::FdCallback callback;
    std::uint32_t armed = 0;  // the epoll events registered; 0 while it is not in the set
    bool inCallback = false;
    // Reported again while its callback spins the loop: out of the set until the callback returns.
    bool suspended = false;
};

std::uint32_t toEpoll(unsigned events) {
    std::uint32_t bits = 0;
    if (events & RunLoop::Readable)
        bits |= EPOLLIN;
    if (events & RunLoop::Writable)
        bits |= EPOLLOUT;
    return bits;
}

unsigned fromEpoll(std::uint32_t bits) {
    unsigned events = 0;
    if (bits & (EPOLLIN | EPOLLPRI))
        events |= RunLoop::Readable;
    if (bits & EPOLLOUT)
        events |= RunLoop::Writable;
    if (bits & EPOLLERR)
        events |= RunLoop::Error;
    if (bits & EPOLLHUP)
        events |= RunLoop::Hangup;
    return events;
}

// Runs `fn` when the scope ends, also while an exception leaves it.
template <typename Fn>
struct AtScopeEnd {
    Fn fn;
    ~AtScopeEnd() { fn(); }
};
template <typename Fn>
AtScopeEnd(Fn) -> AtScopeEnd<Fn>;

}  // namespace

// What a Handle holds: the loop while it lives, cleared under the lock as the loop ends.
struct RunLoop::Handle::Anchor {
    std::mutex mutex;
    RunLoop* loop = nullptr;
};

struct RunLoop::Impl {
    int epollFd = -1;
    int wakeFd = -1;
    std::thread::id owner = std::this_thread::get_id();
    std::atomic<bool> stopRequested{false};

    mutable std::mutex mutex;
    std::map<TimerKey, std::shared_ptr<Timer>> timers;
    std::deque<std::function<void()>> posted;
    std::deque<std::function<void()>> postedWhenIdle;
    // A ready descriptor was served ahead of the first call in postedWhenIdle.
    bool idleCallsPassed = false;
    std::unordered_map<WatchId, std::shared_ptr<Watch>> watches;
    std::unordered_map<int, WatchId> watchedFds;
    // Told when an fd callback returns, for an unwatchFd() of another thread waiting for it.
    std::condition_variable callbackReturned;
    WatchId nextWatchId = 1;
    int serving = 0;       // depth of sources being served on the loop's thread
    std::atomic<bool> descriptorTaken{false};  // pollDescriptor() was called
    bool waiting = false;  // blocked in epoll_wait
    std::shared_ptr<Handle::Anchor> anchor;

    void wake() const {
        const std::uint64_t one = 1;
        if (write(wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
            throw systemError("write(wake-up)");
    }

    bool dueTimerLocked() const { return !timers.empty() && timers.begin()->first.fireDate <= Clock::now(); }

    // Adds, changes or removes the epoll registration of a watch to match its events. The
    // registration stays armed between events (level-triggered), so serving an event costs no
    // system call of its own; only a change of the watched events does.
    void arm(Watch& watch, WatchId id) {
        // Errors and hang-ups are always reported by epoll; naming them keeps a watch of nothing
        // but them distinct from no registration at all.
        const std::uint32_t wanted =
            (watch.suspended || watch.events == 0) ? 0 : toEpoll(watch.events) | EPOLLERR | EPOLLHUP;
        if (wanted == watch.armed)
            return;
        if (wanted == 0) {
            disarm(watch);
            return;
        }
        epoll_event event{};
        event.events = wanted;
        event.data.u64 = id;
        if (epoll_ctl(epollFd, watch.armed != 0 ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, watch.own, &event) != 0)
            throw systemError("epoll_ctl");
        watch.armed = wanted;
    }

    // Takes the watch out of the epoll set, through the loop's own descriptor of its file.
    void disarm(Watch& watch) const {
        if (watch.armed == 0)
            return;
        if (epoll_ctl(epollFd, EPOLL_CTL_DEL, watch.own, nullptr) != 0)
            throw systemError("epoll_ctl(DEL)");
        watch.armed = 0;
    }
};

RunLoop::RunLoop(ConstructionKey) : impl_(std::make_unique<Impl>()) {
    impl_->anchor = std::make_shared<Handle::Anchor>();
    impl_->anchor->loop = this;
    impl_->epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (impl_->epollFd < 0)
        throw systemError("epoll_create1");
    impl_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wakeFd < 0) {
        auto error = systemError("eventfd");
        close(impl_->epollFd);
        throw error;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeUpToken;
    if (epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, impl_->wakeFd, &event) != 0) {
        auto error = systemError("epoll_ctl(wake-up)");
        close(impl_->wakeFd);
        close(impl_->epollFd);
        throw error;
    }
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.loops.push_back(this);
}

RunLoop::~RunLoop() {
    {
        // A post through a handle that found the loop alive has queued its call by now.
        std::lock_guard lock(impl_->anchor->mutex);
        impl_->anchor->loop = nullptr;
    }
    Registry& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        std::erase(reg.loops, this);
    }
    std::map<TimerKey, std::shared_ptr<Timer>> timers;
    std::deque<std::function<void()>> posted;
    std::deque<std::function<void()>> postedWhenIdle;
    std::unordered_map<WatchId, std::shared_ptr<Watch>> watches;
    std::vector<Timer::Callback> callbacks;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [key, timer] : impl_->timers) {
            timer->valid_ = false;
            timer->scheduled_ = false;
            callbacks.push_back(std::move(timer->callback_));
        }
        timers.swap(impl_->timers);
        posted.swap(impl_->posted);
        postedWhenIdle.swap(impl_->postedWhenIdle);
        watches.swap(impl_->watches);
    }
    close(impl_->wakeFd);
    close(impl_->epollFd);
    notifySettlers(this);
}

RunLoop& RunLoop::current() {
    if (currentLoop == nullptr) {
        ownedLoop = std::make_unique<RunLoop>(ConstructionKey{});
        currentLoop = ownedLoop.get();
    }
    return *currentLoop;
}

RunLoop& RunLoop::main() {
    Registry& reg = registry();
    if (RunLoop* loop = reg.main.load())
        return *loop;
    RunLoop* expected = nullptr;
    RunLoop& mine = current();
    if (!reg.main.compare_exchange_strong(expected, &mine))
        return *expected;
    // The main loop lives until the process ends (see registry()).
    [[maybe_unused]] RunLoop* immortal = ownedLoop.release();
    return mine;
}

bool RunLoop::isMainThread() {
    RunLoop* loop = registry().main.load();
    return loop != nullptr && loop == currentLoop;
}

bool RunLoop::isOwnerThread() const {
    return impl_->owner == std::this_thread::get_id();
}

void RunLoop::run() {
    for (;;) {
        if (impl_->stopRequested.exchange(false))
            return;
        runOnce();
    }
}

void RunLoop::stop() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopRequested = true;
    impl_->wake();
}

void RunLoop::runUntil(double deadline) {
    while (Clock::now() < deadline) {
        if (impl_->stopRequested.exchange(false))
            return;
        // Virtual time moves only through Clock::advance, which wakes every loop.
        runOnce(Clock::isVirtual() ? kForever : deadline - Clock::now());
    }
}

bool RunLoop::runOnce(double timeout) {
    const auto start = std::chrono::steady_clock::now();
    bool woken = false;
    bool polled = false;
    for (;;) {
        if (serveDueTimer() || servePostedCall())
            return true;
        // A wake-up with nothing to serve ends the wait; one that came with a call for an idle
        // loop (queued from another thread) serves it below.
        if (woken && !hasIdleCall())
            return false;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int waitMs = waitMilliseconds(timeout, elapsed);
        if (waitMs == 0 && polled)
            return serveIdleCall();
        if (hasIdleCall()) {
            // A descriptor that is ready now goes before the calls for an idle loop, once, so that
            // they neither delay it nor wait behind a loop that is never idle.
            if (!impl_->idleCallsPassed) {
                impl_->idleCallsPassed = true;
                polled = true;
                if (serveReadyFd(0, woken))
                    return true;
                if (woken)
                    continue;
            }
            return serveIdleCall();
        }
        polled = true;
        if (serveReadyFd(waitMs, woken))
            return true;
    }
}

int RunLoop::waitMilliseconds(double timeout, double elapsed) const {
    double wait = timeout - elapsed;
    if (!Clock::isVirtual()) {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->timers.empty())
            wait = std::min(wait, impl_->timers.begin()->first.fireDate - Clock::now());
    }
    if (!(wait > 0))
        return 0;
    if (std::isinf(wait) || wait * 1000 >= INT_MAX)
        return -1;
    return static_cast<int>(std::ceil(wait * 1000));
}

bool RunLoop::serveDueTimer() {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->dueTimerLocked())
            return false;
        auto first = impl_->timers.begin();
        timer = std::move(first->second);
        impl_->timers.erase(first);
        timer->scheduled_ = false;
        timer->firing_ = true;
        timer->movedWhileFiring_ = false;
        ++impl_->serving;
    }
    AtScopeEnd finish{[&] { finishTimer(timer); }};
    timer->fire();
    return true;
}

void RunLoop::finishTimer(const std::shared_ptr<Timer>& timer) {
    Timer::Callback released;
    {
        std::lock_guard lock(impl_->mutex);
        --impl_->serving;
        timer->firing_ = false;
        if (timer->valid_) {
            if (timer->movedWhileFiring_ || timer->repeats_) {
                if (!timer->movedWhileFiring_) {
                    // Keep the phase: the next fire is the first multiple of the interval after now.
                    const double late = Clock::now() - timer->fireDate_;
                    const double periods = std::max(1.0, std::floor(late / timer->interval_) + 1);
                    timer->fireDate_ += periods * timer->interval_;
                }
                timer->sequence_ = ++registry().timerSequence;
                impl_->timers.emplace(TimerKey{timer->fireDate_, timer->sequence_}, timer);
                timer->scheduled_ = true;
            } else {
                timer->valid_ = false;
            }
        }
        if (!timer->valid_)
            released = std::move(timer->callback_);
    }
    ++registry().activity;
    notifySettlers(this);
}

bool RunLoop::servePostedCall() {
    return serveQueuedCall(CallQueue::Posted);
}

bool RunLoop::serveIdleCall() {
    impl_->idleCallsPassed = false;
    return serveQueuedCall(CallQueue::WhenIdle);
}

bool RunLoop::hasIdleCall() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->postedWhenIdle.empty();
}

bool RunLoop::serveQueuedCall(CallQueue queue) {
    std::function<void()> call;
    {
        std::lock_guard lock(impl_->mutex);
        auto& calls = queue == CallQueue::Posted ? impl_->posted : impl_->postedWhenIdle;
        if (calls.empty())
            return false;
        call = std::move(calls.front());
        calls.pop_front();
        ++impl_->serving;
    }
    AtScopeEnd finish{[&] {
        {
            std::lock_guard lock(impl_->mutex);
            --impl_->serving;
        }
        ++registry().activity;
        notifySettlers(this);
    }};
    call();
    return true;
}

bool RunLoop::serveReadyFd(int timeoutMs, bool& woken) {
    if (timeoutMs != 0) {
        {
            std::lock_guard lock(impl_->mutex);
            impl_->waiting = true;
        }
        notifySettlers(this);
    }
    epoll_event event{};
    const int count = epoll_wait(impl_->epollFd, &event, 1, timeoutMs);
    const int waitError = errno;
    if (timeoutMs != 0) {
        std::lock_guard lock(impl_->mutex);
        impl_->waiting = false;
    }
    if (count < 0) {
        if (waitError == EINTR)
            return false;
        errno = waitError;
        throw systemError("epoll_wait");
    }
    if (count == 0)
        return false;
    if (event.data.u64 == kWakeUpToken) {
        std::uint64_t counter = 0;
        if (read(impl_->wakeFd, &counter, sizeof counter) < 0 && errno != EAGAIN)
            throw systemError("read(wake-up)");
        woken = true;
        return false;
    }
    const WatchId id = event.data.u64;
    std::shared_ptr<Watch> watch;
    {
        std::lock_guard lock(impl_->mutex);
        auto found = impl_->watches.find(id);
        if (found == impl_->watches.end())
            return false;
        watch = found->second;
        if (watch->inCallback) {
            // A nested runOnce() never re-enters a callback: the watch sits out until it returns.
            watch->suspended = true;
            impl_->arm(*watch, id);
            return false;
        }
        watch->inCallback = true;
        ++impl_->serving;
    }
    const auto finish = [&] {
        {
            std::lock_guard lock(impl_->mutex);
            --impl_->serving;
            watch->inCallback = false;
            if (watch->suspended) {
                watch->suspended = false;
                if (impl_->watches.count(id) != 0)
                    impl_->arm(*watch, id);
            }
        }
        impl_->callbackReturned.notify_all();
        ++registry().activity;
        notifySettlers(this);
    };
    try {
        watch->callback(fromEpoll(event.events));
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}

void RunLoop::post(std::function<void()> fn) {
    {
        // Woken under the lock: once the call is queued the loop's thread may serve it and end,
        // and a loop is destroyed only after taking the lock.
        // A loop with calls still queued serves them before it waits again, so only the first
        // call queued needs to wake it.
        std::lock_guard lock(impl_->mutex);
        const bool first = impl_->posted.empty();
        impl_->posted.push_back(std::move(fn));
        if (first && !isOwnerThread())
            impl_->wake();
    }
    ++registry().activity;
}

void RunLoop::postWhenIdle(std::function<void()> fn) {
    {
        // As in post(): a loop with idle calls queued serves them before it waits again.
        std::lock_guard lock(impl_->mutex);
        const bool first = impl_->postedWhenIdle.empty();
        impl_->postedWhenIdle.push_back(std::move(fn));
        if (first && !isOwnerThread())
            impl_->wake();
    }
    ++registry().activity;
}

RunLoop::Handle::Handle(std::shared_ptr<Anchor> anchor) : anchor_(std::move(anchor)) {}

bool RunLoop::Handle::post(std::function<void()> fn) const {
    std::lock_guard lock(anchor_->mutex);
    if (anchor_->loop == nullptr)
        return false;
    anchor_->loop->post(std::move(fn));
    return true;
}

bool RunLoop::Handle::reach(const std::function<void(RunLoop&)>& fn) const {
    std::lock_guard lock(anchor_->mutex);
    if (anchor_->loop == nullptr)
        return false;
    fn(*anchor_->loop);
    return true;
}

RunLoop::Handle RunLoop::handle() const {
    return Handle(impl_->anchor);
}

RunLoop::WatchId RunLoop::watchFd(int fd, unsigned events, FdCallback cb) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->watchedFds.count(fd) != 0)
        throw std::system_error(EEXIST, std::generic_category(), "RunLoop::watchFd: fd already watched");
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        throw systemError("RunLoop::watchFd: dup");
    auto watch = std::make_shared<Watch>(fd, own, events, std::move(cb));
    const WatchId id = impl_->nextWatchId++;
    impl_->arm(*watch, id);
    impl_->watches.emplace(id, watch);
    impl_->watchedFds.emplace(fd, id);
    return id;
}

void RunLoop::updateFd(WatchId id, unsigned events) {
    std::lock_guard lock(impl_->mutex);
    auto found = impl_->watches.find(id);
    if (found == impl_->watches.end())
        throw std::invalid_argument("RunLoop::updateFd: unknown watch");
    Watch& watch = *found->second;
    watch.events = events;
    impl_->arm(watch, id);
}

void RunLoop::unwatchFd(WatchId id) {
    std::shared_ptr<Watch> removed;
    {
        std::unique_lock lock(impl_->mutex);
        auto found = impl_->watches.find(id);
        if (found == impl_->watches.end())
            return;
        removed = std::move(found->second);
        impl_->watches.erase(found);
        impl_->watchedFds.erase(removed->fd);
        impl_->disarm(*removed);
        // The loop's thread marks a watch as in its callback under this lock, as it picks it to
        // serve, and calls it once the lock is let go: a call picked before this unwatching is
        // waited for here, so that none runs once unwatchFd has returned. On the loop's own thread
        // the call under way is the caller's (or one it is nested in), which it knows of.
        if (!isOwnerThread())
            impl_->callbackReturned.wait(lock, [&] { return !removed->inCallback; });
    }
}

void RunLoop::wakeUp() {
    std::lock_guard lock(impl_->mutex);
    impl_->wake();
}

int RunLoop::pollDescriptor() const {
    if (!impl_->descriptorTaken.exchange(true)) {
        // Work queued before anyone watched the descriptor did not wake it (see wakePoller()).
        std::lock_guard lock(impl_->mutex);
        if (!impl_->timers.empty() || !impl_->posted.empty())
            impl_->wake();
    }
    return impl_->epollFd;
}

void RunLoop::wakePoller() {
    if (impl_->descriptorTaken.load())
        wakeUp();
}

double RunLoop::secondsUntilDue() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->posted.empty() || !impl_->postedWhenIdle.empty())
        return 0;
    if (impl_->timers.empty())
        return kForever;
    return std::max(0.0, impl_->timers.begin()->first.fireDate - Clock::now());
}

bool RunLoop::idle() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->dueTimerLocked() && impl_->posted.empty() && (impl_->serving == 0 || impl_->waiting);
}

bool RunLoop::hasDueTimerOrPostedCall() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->dueTimerLocked() || !impl_->posted.empty();
}

void RunLoop::addTimer(std::shared_ptr<Timer> timer) {
    {
        std::lock_guard lock(impl_->mutex);
        timer->sequence_ = ++registry().timerSequence;
        timer->scheduled_ = true;
        const TimerKey key{timer->fireDate_, timer->sequence_};
        impl_->timers.emplace(key, std::move(timer));
        if (!isOwnerThread())
            impl_->wake();
    }
    ++registry().activity;
}

void RunLoop::removeTimer(const Handle& home, Timer& timer) {
    // Let go once both locks are: a callback's captures may reach this loop again as they go.
    std::shared_ptr<Timer> keptUntilUnlocked;
    Timer::Callback released;
    std::lock_guard homeLock(home.anchor_->mutex);
    RunLoop* loop = home.anchor_->loop;
    if (loop == nullptr) {
        // The loop let go of the timer and its callback as it ended.
        timer.valid_ = false;
        return;
    }
    std::lock_guard lock(loop->impl_->mutex);
    timer.valid_ = false;
    if (timer.scheduled_) {
        auto found = loop->impl_->timers.find(TimerKey{timer.fireDate_, timer.sequence_});
        keptUntilUnlocked = std::move(found->second);
        loop->impl_->timers.erase(found);
        timer.scheduled_ = false;
    }
    if (!timer.firing_)
        released = std::move(timer.callback_);
}

void RunLoop::moveTimer(const Handle& home, Timer& timer, double fireDate) {
    std::lock_guard homeLock(home.anchor_->mutex);
    RunLoop* loop = home.anchor_->loop;
    if (loop == nullptr) {
        timer.fireDate_ = fireDate;
        return;
    }
    {
        std::lock_guard lock(loop->impl_->mutex);
        if (timer.scheduled_) {
            auto found = loop->impl_->timers.find(TimerKey{timer.fireDate_, timer.sequence_});
            std::shared_ptr<Timer> kept = std::move(found->second);
            loop->impl_->timers.erase(found);
            timer.fireDate_ = fireDate;
            timer.sequence_ = ++registry().timerSequence;
            loop->impl_->timers.emplace(TimerKey{fireDate, timer.sequence_}, std::move(kept));
        } else {
            timer.fireDate_ = fireDate;
            if (timer.firing_)
                timer.movedWhileFiring_ = true;
        }
        if (!loop->isOwnerThread())
            loop->impl_->wake();
    }
    ++registry().activity;
}

double RunLoop::fireDateOf(const Handle& home, const Timer& timer) {
    std::lock_guard homeLock(home.anchor_->mutex);
    if (RunLoop* loop = home.anchor_->loop) {
        std::lock_guard lock(loop->impl_->mutex);
        return timer.fireDate_;
    }
    return timer.fireDate_;
}

void RunLoop::wakeAll() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (RunLoop* loop : reg.loops)
        loop->wakeUp();
}

double RunLoop::earliestFireDate() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    double earliest = kForever;
    for (RunLoop* loop : reg.loops) {
        std::lock_guard loopLock(loop->impl_->mutex);
        if (!loop->impl_->timers.empty())
            earliest = std::min(earliest, loop->impl_->timers.begin()->first.fireDate);
    }
    return earliest;
}

void RunLoop::notifySettlers(const RunLoop* except) {
    Registry& reg = registry();
    if (reg.settlerCount.load() == 0)
        return;
    std::lock_guard lock(reg.mutex);
    for (RunLoop* settler : reg.settlers)
        if (settler != except)
            settler->wakeUp();
}

void RunLoop::settleAll(RunLoop& caller) {
    Registry& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        reg.settlers.push_back(&caller);
        ++reg.settlerCount;
        for (RunLoop* loop : reg.loops)
            if (loop != &caller && !loop->idle())
                loop->wakeUp();
    }
    AtScopeEnd leave{[&] {
        std::lock_guard lock(reg.mutex);
        reg.settlers.erase(std::find(reg.settlers.begin(), reg.settlers.end(), &caller));
        --reg.settlerCount;
    }};
    for (;;) {
        if (caller.serveDueTimer() || caller.servePostedCall())
            continue;
        const std::uint64_t before = reg.activity.load();
        bool settled = true;
        {
            std::lock_guard lock(reg.mutex);
            for (RunLoop* loop : reg.loops)
                if (loop != &caller && !loop->idle()) {
                    settled = false;
                    break;
                }
        }
        if (settled && !caller.hasDueTimerOrPostedCall() && reg.activity.load() == before)
            return;
        if (settled)
            continue;
        caller.runOnce(kForever);
    }
}

}  // namespace fnd
