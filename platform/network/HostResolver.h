#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SocketAddress.h"

namespace fnd {
class RunLoop;
}

namespace net {

// Host-name resolution (getaddrinfo). Addresses come IPv4 first, then IPv6.
class HostResolver {
public:
    // `error` is empty on success; then `addresses` holds at least one address.
    using Completion = std::function<void(std::vector<SocketAddress> addresses, std::string error)>;

    // Resolves `host` at once, blocking the caller while a name server is asked.
    static std::vector<SocketAddress> lookup(const std::string& host, std::uint16_t port, std::string& error);

    // Resolves `host` without blocking: numeric addresses at once, names as a task of the shared
    // fnd::WorkerPool. On a worker running a task (fnd::Task::isTaskThread()), which must not wait
    // for another task of the pool, a name is resolved on the calling thread instead, blocking it
    // while a name server is asked. `completion` runs on `loop` in a later pass, never inside
    // resolve(), and is let go on the loop's thread. A lookup whose loop has ended (with its
    // thread) by the time it returns answers no one (the completion is destroyed on the pool's
    // worker); after the program's quit (WorkerPool::quitAll) a lookup still running never answers
    // (its completion is let go on its loop unrun), and a new one fails. A caller that may go away
    // first lets the completion hold a weak reference to itself.
    static void resolve(const std::string& host, std::uint16_t port, fnd::RunLoop& loop, Completion completion);
};

}  // namespace net
