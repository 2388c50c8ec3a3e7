#pragma once

#include <functional>

// How a host program receives the engine's results.
//
// The engine has no thread of its own. A login, logoff or upgrade check runs on the thread that
// started it: its connections and timers wait in that thread's engine loop, and every observer
// call and upgrade callback is made on that thread, from inside Pelorus_RunUntil or
// Pelorus_Dispatch, and only while the thread is in one of them. Nothing happens while the
// thread does something else. (The one answer given at once, from inside the call, is the
// OnLogoff(0) of a logoff with nothing to log off.) Use each engine object from one thread
// (NSWISPrEngine.h says which threads may destroy an NSWISPrEngine).
//
// A plain program starts an exchange and waits for its result with Pelorus_RunUntil. A program
// with an event loop of its own (poll, epoll, select, a toolkit's main loop) watches
// Pelorus_EventFd for reading and calls Pelorus_Dispatch when it is readable (starting an
// exchange makes it so) or when the time the last Pelorus_Dispatch returned has passed.
//
// Inside a callback, a host may read results and start the next login, logoff or check; it must
// not destroy the engine object that is calling, must not call Pelorus_RunUntil or
// Pelorus_Dispatch, and should return soon: every exchange of the thread waits for it.

// Serves the calling thread's engine work until `done` returns true or `timeoutSeconds` have
// passed (an infinite limit waits for `done` alone; one that is no number gives up at once);
// returns whether `done` held. `done` is asked first and after each piece of work, so it may test
// what the observer recorded.
bool Pelorus_RunUntil(const std::function<bool()>& done, double timeoutSeconds);

// The descriptor to watch for reading on the calling thread: readable when engine work of this
// thread is ready, and for as long as it is. Watch it level-triggered (as poll and select do); a
// host that watches it edge-triggered (EPOLLET) hears only of new work, so it calls
// Pelorus_Dispatch again for as long as that returns 0. It belongs to the engine: never read,
// write or close it.
int Pelorus_EventFd();

// Does the calling thread's engine work that is ready, without waiting, up to a batch, and returns
// the milliseconds after which it must be called again even if the descriptor stays quiet: 0 when
// more may be ready at once (the batch was full, or a timer is due), -1 when only the descriptor
// can bring more.
int Pelorus_Dispatch();
