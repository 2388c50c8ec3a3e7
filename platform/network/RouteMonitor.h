#pragma once

#include <functional>
#include <memory>
#include <string>

#include "RunLoop.h"

namespace net {

// Watches the kernel's rtnetlink messages about links and IPv4 addresses on a run loop and says
// when something changed.
class RouteMonitor {
public:
    // Starts watching on `loop`; `onChange` runs on that loop after each batch of messages.
    // Nothing, with `error` set, when the netlink socket cannot be opened.
    static std::unique_ptr<RouteMonitor> start(fnd::RunLoop& loop, std::function<void()> onChange,
                                               std::string& error);
    ~RouteMonitor();
    RouteMonitor(const RouteMonitor&) = delete;
    RouteMonitor& operator=(const RouteMonitor&) = delete;

    RouteMonitor(fnd::RunLoop& loop, int fd, std::function<void()> onChange);

private:
    void drain();

    fnd::RunLoop& loop_;
    int fd_;
    std::function<void()> onChange_;
    fnd::RunLoop::WatchId watch_;
};

}  // namespace net
