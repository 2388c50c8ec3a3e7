#include "HostResolver.h"

#include <netdb.h>

#include <algorithm>
#include <memory>

#include "RunLoop.h"
#include "Task.h"
#include "WorkerPool.h"

namespace net {

namespace {

struct AddressListFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::vector<SocketAddress> HostResolver::lookup(const std::string& host, std::uint16_t port, std::string& error) {
    error.clear();
    if (SocketAddress numeric = SocketAddress::fromNumeric(host, port); numeric.valid()) {
        return {numeric};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    std::string service = std::to_string(port);
    int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &raw);
    if (status != 0) {
        error = "cannot resolve \"" + host + "\": " + gai_strerror(status);
        return {};
    }
    std::unique_ptr<addrinfo, AddressListFree> list(raw);
    std::vector<SocketAddress> addresses;
    for (addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6) {
            addresses.emplace_back(entry->ai_addr, entry->ai_addrlen);
        }
    }
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const SocketAddress& address) { return address.family() == AF_INET; });
    if (addresses.empty()) {
        error = "no address for \"" + host + "\"";
    }
    return addresses;
}

void HostResolver::resolve(const std::string& host, std::uint16_t port, fnd::RunLoop& loop, Completion completion) {
    if (SocketAddress numeric = SocketAddress::fromNumeric(host, port); numeric.valid()) {
        loop.post([numeric, completion = std::move(completion)] { completion({numeric}, {}); });
        return;
    }
    // A task never waits for another task of its pool, which may be queued behind it: a task's
    // lookup blocks its own thread instead.
    if (fnd::Task::isTaskThread()) {
        std::string error;
        std::vector<SocketAddress> addresses = lookup(host, port, error);
        loop.post([addresses = std::move(addresses), error = std::move(error),
                   completion = std::move(completion)]() mutable {
            completion(std::move(addresses), std::move(error));
        });
        return;
    }
    // Kept here too for a lookup the pool refuses. The task hands its share to the loop, so that
    // the completion is let go on the loop's thread whether it runs or not.
    auto answer = std::make_shared<Completion>(std::move(completion));
    auto task = std::make_shared<fnd::Task>([host, port, home = loop.handle(), answer]() mutable {
        std::string error;
        std::vector<SocketAddress> addresses = lookup(host, port, error);
        // A lookup that outlasted the quit has no one left to answer.
        if (fnd::Task::cancelRequested()) {
            home.post([answer = std::move(answer)] {});
            return;
        }
        home.post([addresses = std::move(addresses), error = std::move(error), answer = std::move(answer)]() mutable {
            (*answer)(std::move(addresses), std::move(error));
        });
    });
    if (!fnd::WorkerPool::shared().submit(std::move(task)))
        loop.post([host, answer = std::move(answer)] {
            (*answer)({}, "cannot resolve \"" + host + "\": the program is quitting");
        });
}

}  // namespace net
