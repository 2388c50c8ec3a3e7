#include "FlushGroup.h"

#include "CrashRoad.h"
#include "DiskFlush.h"
#include "Log.h"
#include "TestingWatch.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace fnd {

namespace {

// The folders files were renamed into inside groups.
using Folders = std::set<std::string>;

// The groups open on this thread, with the folders written in inside them.
struct OpenGroups {
    int depth = 0;
    Folders written;
};

OpenGroups& openGroups() {
    thread_local OpenGroups groups;
    return groups;
}

// Flushes the folders, which makes the renames in them durable (the files' data is on disk
// already). Only these are flushed, whatever else the file system holds; on a journalling file
// system the first flush commits the metadata of every write of the batch, so the later ones find
// little left to do. A folder removed since it was written in has nothing left to make durable.
// False with the first failure in `error`; the rest are flushed all the same.
bool flush(const Folders& folders, std::string& error) {
    bool ok = true;
    for (const std::string& folder : folders) {
        if (DiskFlush::folder(folder) || errno == ENOENT || !ok) continue;
        ok = false;
        error = "Written but cannot flush the folder \"" + folder + "\": " + std::strerror(errno);
    }
    return ok;
}

// How long the flusher gathers hand-overs into one batch after the first of them.
constexpr std::chrono::seconds kGatherTime{1};

TestingWatch<int()> startWatch;

// The thread that makes handed-over writes durable: started by the first hand-over, it gathers
// what is handed over for a while (a login, its reports and a logoff write in the same folders
// again and again: each is flushed once per batch) and flushes it as one batch, until the process
// ends; a waiter or the process's end cuts the gathering short. Its destruction (with the
// process's static objects) waits for the last batch. When the thread cannot be started, a
// hand-over is flushed at once on the thread that hands it over, and the start is tried again by
// the next one. A child process made by fork() has no such thread (nor may it take the parent's
// lock, which fork() may have copied taken): there a hand-over flushes at once.
class Flusher {
public:
    static Flusher& shared() {
        static Flusher flusher;
        return flusher;
    }

    // The log is made first so that it outlives the flusher, which may log its last batch's
    // failure while the process's static objects are destroyed.
    Flusher() { (void)Log::level(); }
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;

    ~Flusher() {
        if (inForkedChild()) {
            // The thread belongs to the parent of this process: nothing here to join.
            (void)thread_.release();
            return;
        }
        {
            const CrashRoad::Lock lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_) thread_->join();
    }

    void handOver(Folders&& written) {
        if (inForkedChild()) {
            std::string error;
            if (!flush(written, error)) Log::error(error);
            return;
        }
        {
            const CrashRoad::Lock lock(mutex_);
            if (threadRuns()) {
                pending_.merge(written);
                ++handedOver_;
                changed_.notify_all();
                return;
            }
        }
        std::string error;
        if (!flush(written, error)) {
            Log::error(error);
            const CrashRoad::Lock lock(mutex_);
            if (failure_.empty()) failure_ = error;
        }
    }

    bool wait(std::string* error) {
        if (inForkedChild()) return true;
        CrashRoad::Lock lock(mutex_);
        ++waiters_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return flushed_ == handedOver_; });
        --waiters_;
        const bool ok = failure_.empty();
        if (!ok && error != nullptr) *error = failure_;
        failure_.clear();
        return ok;
    }

    // The folders handed over and not known to be flushed yet (the batch under way included),
    // without waiting for the thread; on the crash road, nothing when the lock is not had in time.
    Folders unflushed() {
        if (inForkedChild()) return {};
        const CrashRoad::Lock lock(mutex_);
        if (!lock.owns()) {
            Log::error("crash: the flusher's lock is held: what was handed over to it is left to it");
            return {};
        }
        Folders folders = pending_;
        folders.insert(inFlight_.begin(), inFlight_.end());
        return folders;
    }

private:
    // Whether the thread was started by another process (this one's parent).
    bool inForkedChild() const {
        const pid_t owner = owner_.load();
        return owner != 0 && owner != ::getpid();
    }

    // Whether the thread runs, starting it when it does not yet. Under the lock.
    bool threadRuns() {
        if (thread_) return true;
        int cause = 0;
        if (const auto watch = startWatch.current()) cause = (*watch)();
        try {
            if (cause != 0) throw std::system_error(cause, std::generic_category(), "thread start refused");
            thread_ = std::make_unique<std::thread>([this] { run(); });
        } catch (const std::exception& error) {
            Log::error(std::string("cannot start the flusher's thread: ") + error.what() +
                       ": the writer's thread flushes instead");
            return false;
        }
        owner_.store(::getpid());
        return true;
    }

    void run() {
        CrashRoad::Lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || flushed_ < handedOver_; });
            if (flushed_ == handedOver_) return;
            changed_.wait_for(lock, kGatherTime, [this] { return stopping_ || waiters_ > 0; });
            // A crash meanwhile flushes the batch itself (unflushed()): it stays in sight until done.
            inFlight_ = std::exchange(pending_, Folders{});
            const std::uint64_t upTo = handedOver_;
            lock.unlock();
            std::string error;
            const bool ok = flush(inFlight_, error);
            if (!ok) Log::error(error);
            lock.lock();
            inFlight_.clear();
            if (!ok && failure_.empty()) failure_ = error;
            flushed_ = upTo;
            changed_.notify_all();
        }
    }

    // A crash on a thread that holds it (the flusher's own, say) still reads what is left to
    // flush.
    CrashRoad::Mutex mutex_{"flusher"};
    std::condition_variable_any changed_;
    Folders pending_;
    Folders inFlight_;
    std::uint64_t handedOver_ = 0;
    std::uint64_t flushed_ = 0;
    int waiters_ = 0;
    std::string failure_;
    bool stopping_ = false;
    // The process that started the thread; 0 before.
    std::atomic<pid_t> owner_{0};
    std::unique_ptr<std::thread> thread_;
};

}  // namespace

FlushGroup::FlushGroup() { ++openGroups().depth; }

FlushGroup::~FlushGroup() { end(); }

void FlushGroup::end() {
    if (ended_) return;
    ended_ = true;
    OpenGroups& groups = openGroups();
    if (--groups.depth > 0) return;
    // The folders stay the thread's until the flusher has them: a crash inside the hand-over still
    // flushes them (flushBeforeCrash).
    if (!groups.written.empty()) Flusher::shared().handOver(Folders(groups.written));
    groups.written.clear();
}

bool FlushGroup::waitForFlushes(std::string* error) { return Flusher::shared().wait(error); }

bool FlushGroup::flushBeforeCrash(std::string* error) {
    Folders folders = openGroups().written;
    folders.merge(Flusher::shared().unflushed());
    std::string failure;
    const bool ok = flush(folders, failure);
    if (!ok && error != nullptr) *error = failure;
    return ok;
}

void FlushGroup::watchFlusherStartsForTesting(std::function<int()> watcher) { startWatch.set(std::move(watcher)); }

bool FlushGroup::isOpen() { return openGroups().depth > 0; }

void FlushGroup::noteRename(const std::string& folder) { openGroups().written.insert(folder); }

}  // namespace fnd
