#pragma once

#include <memory>
#include <mutex>

namespace fnd {
class Timer;
}

// Base of the engine objects whose next step runs on a later pass of the calling thread's run
// loop rather than inside a network callback: a derived class calls AfterExecute at the end of a
// step and does the real work in OnRun.
//
// At most one deferral is pending at a time: AfterExecute while one is pending leaves it as it
// is, so a step is never run twice for one pass. The destructor withdraws a pending deferral, so
// OnRun never runs on a destroyed object.
class CAsyncObject_IOS {
public:
    CAsyncObject_IOS();
    virtual ~CAsyncObject_IOS();
    CAsyncObject_IOS(const CAsyncObject_IOS&) = delete;
    CAsyncObject_IOS& operator=(const CAsyncObject_IOS&) = delete;

    // Arms the deferral on the current thread's run loop: OnRun runs on its next pass. The
    // interval (users pass 2) delays nothing; it is accepted for the callers' sake.
    void AfterExecute(int interval);
    // Withdraws a pending deferral; nothing when none is pending.
    void Cancel();
    bool IsPending() const;

    // Held while OnRun runs; not recursive, so OnRun must not take it itself.
    void Lock();
    void Unlock();

    // The deferred step.
    virtual void OnRun() = 0;

private:
    void OnAsyncTimer(fnd::Timer& timer);

    std::shared_ptr<fnd::Timer> m_Timer;
    std::mutex m_lock;
};

using CAsyncObject = CAsyncObject_IOS;
