#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {

// Whether the local Wi-Fi or the internet can be reached, and over what. On Linux the Wi-Fi is the
// configured wireless interface (WifiInterface) being up and running with an IPv4 address; any
// other such interface, loopback aside, stands for the mobile network. The links are read once per
// step (InterfaceStep).
class Reachability {
public:
    enum class Status { NotReachable, ViaWiFi, ViaWWAN };
    using ChangeHandler = std::function<void(Status status)>;

    // Reachable only through the Wi-Fi link.
    static std::unique_ptr<Reachability> forLocalWiFi();
    // Reachable through Wi-Fi or through the mobile network. The host is kept for its name only:
    // the answer is about the links, as the phone's was.
    static std::unique_ptr<Reachability> forInternet(const std::string& hostName);

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    Status currentStatus() const;
    const std::string& hostName() const;

    // Watches link and address changes (rtnetlink) on the calling thread's run loop and calls
    // `handler` on the main run loop each time the status changes. False, with the reason in
    // `error`, when the watch cannot be set up.
    bool startNotifier(ChangeHandler handler, std::string& error);
    // Nothing reaches the handler after this returns (on the main thread).
    void stopNotifier();

    // Tests and the demo: every watcher answers as if the machine's network were `status` (the
    // local Wi-Fi watcher: ViaWiFi when `status` is ViaWiFi, else NotReachable); an empty optional
    // goes back to the real links. Started watchers whose status changes are told on the main loop.
    static void setStatusOverride(std::optional<Status> status);

    struct Impl;
    explicit Reachability(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
