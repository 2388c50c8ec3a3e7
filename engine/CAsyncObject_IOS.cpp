#include "CAsyncObject_IOS.h"

#include "RunLoop.h"
#include "Timer.h"

CAsyncObject_IOS::CAsyncObject_IOS() = default;

CAsyncObject_IOS::~CAsyncObject_IOS()
{
    Cancel();
}

void CAsyncObject_IOS::AfterExecute(int /*interval*/)
{
    if (m_Timer) return;
    m_Timer = fnd::Timer::schedule(0, false, [this](fnd::Timer& timer) { OnAsyncTimer(timer); },
                                   fnd::RunLoop::current());
}

void CAsyncObject_IOS::Cancel()
{
    if (!m_Timer) return;
    m_Timer->invalidate();
    m_Timer.reset();
}

bool CAsyncObject_IOS::IsPending() const
{
    return m_Timer != nullptr;
}

void CAsyncObject_IOS::Lock()
{
    m_lock.lock();
}

void CAsyncObject_IOS::Unlock()
{
    m_lock.unlock();
}

void CAsyncObject_IOS::OnAsyncTimer(fnd::Timer& timer)
{
    if (m_Timer.get() != &timer) return;
    // Idle again before the step runs, so that OnRun may arm the next one.
    m_Timer.reset();
    Lock();
    OnRun();
    Unlock();
}
