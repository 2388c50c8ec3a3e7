#pragma once

// After a host's call has queued engine work on the calling thread's loop (the first step of a
// login, logoff or check, which is a timer, not a ready descriptor): makes Pelorus_EventFd()
// readable, so that a host waiting on it comes to Pelorus_Dispatch (a host that takes the
// descriptor later finds it readable then).
void WakeHostLoop();
