#include "Reachability.h"

#include <net/if.h>

#include <mutex>
#include <vector>

#include "InterfaceList.h"
#include "InterfaceStep.h"
#include "RouteMonitor.h"
#include "RunLoop.h"
#include "WifiInterface.h"

namespace net {

namespace {

using Status = Reachability::Status;

// Which links are up, running and hold an IPv4 address.
struct Links {
    bool wifi = false;
    bool other = false;
};

Links currentLinks() {
    Links links;
    const std::string wifi = WifiInterface::name();
    const std::shared_ptr<const InterfaceList> list = InterfaceStep::interfaceList();
    for (const InterfaceList::Entry& entry : list->entries()) {
        if (!entry.isIPv4 || !(entry.flags & IFF_UP) || !(entry.flags & IFF_RUNNING)) continue;
        if (entry.name == wifi) {
            links.wifi = true;
        } else if (!(entry.flags & IFF_LOOPBACK)) {
            links.other = true;
        }
    }
    return links;
}

}  // namespace

struct Reachability::Impl : std::enable_shared_from_this<Reachability::Impl> {
    bool internet = false;
    std::string hostName;

    std::mutex mutex;
    bool started = false;
    Status reported = Status::NotReachable;
    ChangeHandler handler;
    std::unique_ptr<RouteMonitor> monitor;

    Status status() const;
    void refresh();
};

namespace {

// The override and the started watchers it must tell about a change.
struct Registry {
    std::mutex mutex;
    std::optional<Status> override;
    std::vector<std::weak_ptr<Reachability::Impl>> started;

    static Registry& shared() {
        static Registry registry;
        return registry;
    }
};

}  // namespace

Status Reachability::Impl::status() const {
    std::optional<Status> forced;
    {
        Registry& registry = Registry::shared();
        std::lock_guard lock(registry.mutex);
        forced = registry.override;
    }
    if (forced) {
        return internet || *forced == Status::ViaWiFi ? *forced : Status::NotReachable;
    }
    Links links = currentLinks();
    if (links.wifi) {
        return Status::ViaWiFi;
    }
    return internet && links.other ? Status::ViaWWAN : Status::NotReachable;
}

void Reachability::Impl::refresh() {
    Status now = status();
    {
        std::lock_guard lock(mutex);
        if (!started || now == reported) {
            return;
        }
        reported = now;
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    fnd::RunLoop::main().post([weak, now] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        ChangeHandler handler;
        {
            std::lock_guard lock(self->mutex);
            if (!self->started) {
                return;
            }
            handler = self->handler;
        }
        handler(now);
    });
}

Reachability::Reachability(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Reachability::~Reachability() { stopNotifier(); }

std::unique_ptr<Reachability> Reachability::forLocalWiFi() {
    return std::make_unique<Reachability>(std::make_shared<Impl>());
}

std::unique_ptr<Reachability> Reachability::forInternet(const std::string& hostName) {
    auto impl = std::make_shared<Impl>();
    impl->internet = true;
    impl->hostName = hostName;
    return std::make_unique<Reachability>(std::move(impl));
}

Status Reachability::currentStatus() const { return impl_->status(); }

const std::string& Reachability::hostName() const { return impl_->hostName; }

bool Reachability::startNotifier(ChangeHandler handler, std::string& error) {
    stopNotifier();
    std::weak_ptr<Impl> weak = impl_;
    std::unique_ptr<RouteMonitor> monitor = RouteMonitor::start(
        fnd::RunLoop::current(),
        [weak] {
            // The links changed: every open step reads them afresh, here and on any other thread,
            // so that the handler and whatever else asks later hear what it hears.
            InterfaceStep::linksChanged();
            if (auto impl = weak.lock()) {
                impl->refresh();
            }
        },
        error);
    if (!monitor) {
        return false;
    }
    Status now = impl_->status();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->handler = std::move(handler);
        impl_->monitor = std::move(monitor);
        impl_->reported = now;
        impl_->started = true;
    }
    Registry& registry = Registry::shared();
    std::lock_guard lock(registry.mutex);
    registry.started.push_back(impl_);
    return true;
}

void Reachability::stopNotifier() {
    std::unique_ptr<RouteMonitor> monitor;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->started = false;
        impl_->handler = nullptr;
        monitor = std::move(impl_->monitor);
    }
    Registry& registry = Registry::shared();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.started, [this](const std::weak_ptr<Impl>& entry) {
        auto impl = entry.lock();
        return !impl || impl == impl_;
    });
}

void Reachability::setStatusOverride(std::optional<Status> status) {
    std::vector<std::shared_ptr<Impl>> watchers;
    {
        Registry& registry = Registry::shared();
        std::lock_guard lock(registry.mutex);
        registry.override = status;
        for (const auto& entry : registry.started) {
            if (auto impl = entry.lock()) {
                watchers.push_back(std::move(impl));
            }
        }
    }
    for (const auto& watcher : watchers) {
        watcher->refresh();
    }
}

}  // namespace net
