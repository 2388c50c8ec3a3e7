#include "InterfaceStep.h"

#include <map>
#include <mutex>
#include <vector>

#include "InterfaceList.h"
#include "WirelessLink.h"

namespace net {

// What one step has read so far.
struct InterfaceStep::Facts {
    std::shared_ptr<const InterfaceList> list;
    std::map<std::string, std::optional<NetworkInfo>> networks;
};

namespace {

std::mutex watcherMutex;
InterfaceStep::ReadWatcher readWatcher;

void noteReading(InterfaceStep::Reading reading) {
    InterfaceStep::ReadWatcher watcher;
    {
        std::lock_guard lock(watcherMutex);
        watcher = readWatcher;
    }
    if (watcher) watcher(reading);
}

}  // namespace

std::vector<std::shared_ptr<InterfaceStep::Facts>>& InterfaceStep::openSteps() {
    thread_local std::vector<std::shared_ptr<Facts>> steps;
    return steps;
}

InterfaceStep::Facts* InterfaceStep::answeringStep() {
    return openSteps().empty() ? nullptr : openSteps().back().get();
}

InterfaceStep::InterfaceStep() : facts_(std::make_shared<Facts>()) { openSteps().push_back(facts_); }

InterfaceStep::~InterfaceStep() { std::erase(openSteps(), facts_); }

std::shared_ptr<const InterfaceList> InterfaceStep::interfaceList() {
    Facts* step = answeringStep();
    if (step != nullptr && step->list) return step->list;
    noteReading(Reading::InterfaceList);
    auto list = std::make_shared<const InterfaceList>(InterfaceList::read());
    if (step != nullptr) step->list = list;
    return list;
}

std::optional<NetworkInfo> InterfaceStep::wirelessNetwork(const std::string& device) {
    Facts* step = answeringStep();
    if (step != nullptr) {
        if (const auto known = step->networks.find(device); known != step->networks.end()) return known->second;
    }
    noteReading(Reading::WirelessNetwork);
    std::optional<NetworkInfo> network = WirelessLink::currentNetwork(device);
    if (step != nullptr) step->networks.emplace(device, network);
    return network;
}

void InterfaceStep::watchReadsForTesting(ReadWatcher watcher) {
    std::lock_guard lock(watcherMutex);
    readWatcher = std::move(watcher);
}

}  // namespace net
