#include "RouteMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

std::unique_ptr<RouteMonitor> RouteMonitor::start(fnd::RunLoop& loop, std::function<void()> onChange,
                                                  std::string& error) {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        error = std::string("cannot open a route socket: ") + std::strerror(errno);
        return nullptr;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("cannot listen to route messages: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<RouteMonitor>(loop, fd, std::move(onChange));
}

RouteMonitor::RouteMonitor(fnd::RunLoop& loop, int fd, std::function<void()> onChange)
    : loop_(loop), fd_(fd), onChange_(std::move(onChange)) {
    watch_ = loop_.watchFd(fd_, fnd::RunLoop::Readable, [this](unsigned) { drain(); });
}

RouteMonitor::~RouteMonitor() {
    loop_.unwatchFd(watch_);
    ::close(fd_);
}

void RouteMonitor::drain() {
    char buffer[8192];
    bool changed = false;
    while (true) {
        ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count > 0) {
            changed = true;
        } else if (count < 0 && errno == ENOBUFS) {
            // Messages were lost; the status is read afresh anyway.
            changed = true;
        } else if (!(count < 0 && errno == EINTR)) {
            break;  // drained
        }
    }
    if (changed) {
        // A copy: the receiver may stop the monitor from inside the call.
        std::function<void()> notify = onChange_;
        notify();
    }
}

}  // namespace net
