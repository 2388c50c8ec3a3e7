#include "PelorusRunLoop.h"

#include "HostLoop.h"

#include <chrono>
#include <climits>
#include <cmath>

#include "RunLoop.h"

namespace {

// Sources one Pelorus_Dispatch serves at most, so that a busy connection cannot keep the host's
// own loop waiting.
constexpr int kDispatchBatch = 64;

}  // namespace

bool Pelorus_RunUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    // Seconds as doubles: a limit of years, or an infinite one, is a deadline that never comes
    // instead of a clock value that overflows.
    const auto now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    fnd::RunLoop& loop = fnd::RunLoop::current();
    const double deadline = now() + timeoutSeconds;
    while (!done()) {
        const double left = deadline - now();
        if (!(left > 0)) return done();
        loop.runOnce(left);
    }
    return true;
}

int Pelorus_EventFd()
{
    return fnd::RunLoop::current().pollDescriptor();
}

int Pelorus_Dispatch()
{
    fnd::RunLoop& loop = fnd::RunLoop::current();
    int served = 0;
    while (served < kDispatchBatch && loop.runOnce(0)) ++served;
    // A full batch may leave sources ready that only another call serves.
    if (served == kDispatchBatch) return 0;
    const double due = loop.secondsUntilDue();
    if (std::isinf(due)) return -1;
    const double milliseconds = std::ceil(due * 1000);
    return milliseconds >= INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

void WakeHostLoop()
{
    fnd::RunLoop::current().wakePoller();
}
