#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NetworkInfo.h"

namespace net {

class InterfaceList;

// One step of the program (the launch, a login, a logoff) asks about the machine's network
// interfaces several times: the network the Wi-Fi interface is on (CaptiveNetwork), which links
// are up with an address (Reachability), the Wi-Fi interface's address, MAC and byte counters
// (Interfaces). While a step is open on a thread, the questions asked on that thread read the
// system once: the interface list (getifaddrs) once, and the association of each wireless
// interface (nl80211) once; the step's later questions are answered from what it read.
//
// A step that opens reads afresh, since the network or the addresses may have changed since the
// step before; when it closes, the step opened before it on the thread (if still open) answers
// again from its own reading. When the links change (linksChanged(), which Reachability's watch
// calls), every open step, on every thread, drops what it has read: its next question reads the
// system again. Without an open step, every question reads the system. Questions asked on other
// threads never see the step. The overrides that tests and the demo set (the SSID, the
// reachability, the facts) are no reading of the system: they answer at once, also inside a step.
//
// A step opens and closes on one thread: on the stack around a step done in one call, or held by
// the object that carries a step over turns of the run loop. Everything the thread does while a
// held step is open sees its reading, so a step is held only as long as its own work goes on.
class InterfaceStep {
public:
    // Opens a step on the calling thread.
    InterfaceStep();
    // Closes it. Closing it on another thread than the one that opened it is a fault of the
    // program: it is logged and the process aborts.
    ~InterfaceStep();
    InterfaceStep(const InterfaceStep&) = delete;
    InterfaceStep& operator=(const InterfaceStep&) = delete;

    // For the layer's readers: the interface list, and the network `device` (a system name) is
    // associated with, from the open step's reading (read now the first time) or read now.
    static std::shared_ptr<const InterfaceList> interfaceList();
    static std::optional<NetworkInfo> wirelessNetwork(const std::string& device);

    // The links or addresses changed: the readings of every open step are dropped. Any thread.
    static void linksChanged();

    // For tests: `watcher` is called on the reading thread each time the system is read, with what
    // is read. An empty watcher ends the watching.
    enum class Reading { InterfaceList, WirelessNetwork };
    using ReadWatcher = std::function<void(Reading reading)>;
    static void watchReadsForTesting(ReadWatcher watcher);

private:
    struct Facts;
    // The steps open on the calling thread, oldest first: the last one answers.
    static std::vector<std::shared_ptr<Facts>>& openSteps();
    // The last of them, or nullptr.
    static Facts* answeringStep();

    std::shared_ptr<Facts> facts_;
    std::thread::id openedOn_;
};

}  // namespace net
