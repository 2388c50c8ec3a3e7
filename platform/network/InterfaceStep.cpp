#include "InterfaceStep.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "InterfaceList.h"
#include "Log.h"
#include "TestingWatch.h"
#include "WirelessLink.h"

namespace net {

// What one step has read so far, while the links stay as they were when it read.
struct InterfaceStep::Facts {
    // The count of link changes the reading belongs to.
    std::uint64_t changes = 0;
    std::shared_ptr<const InterfaceList> list;
    std::map<std::string, std::optional<NetworkInfo>> networks;
};

namespace {

// Link changes so far: a step's reading taken before the last one is dropped.
std::atomic<std::uint64_t> linkChanges{0};

fnd::TestingWatch<void(InterfaceStep::Reading)> readWatch;

void noteReading(InterfaceStep::Reading reading) {
    if (const auto watch = readWatch.current()) (*watch)(reading);
}

}  // namespace

std::vector<std::shared_ptr<InterfaceStep::Facts>>& InterfaceStep::openSteps() {
    thread_local std::vector<std::shared_ptr<Facts>> steps;
    return steps;
}

InterfaceStep::Facts* InterfaceStep::answeringStep() {
    if (openSteps().empty()) return nullptr;
    Facts* step = openSteps().back().get();
    // Read before the system is, so that a change during a reading drops it too.
    const std::uint64_t changes = linkChanges.load();
    if (step->changes != changes) {
        step->changes = changes;
        step->list = nullptr;
        step->networks.clear();
    }
    return step;
}

InterfaceStep::InterfaceStep() : facts_(std::make_shared<Facts>()), openedOn_(std::this_thread::get_id()) {
    facts_->changes = linkChanges.load();
    openSteps().push_back(facts_);
}

InterfaceStep::~InterfaceStep() {
    if (openedOn_ != std::this_thread::get_id()) {
        // Its thread would answer from it for ever.
        fnd::Log::error("InterfaceStep: a step closed on another thread than the one that opened it");
        std::abort();
    }
    std::erase(openSteps(), facts_);
}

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

void InterfaceStep::linksChanged() { ++linkChanges; }

void InterfaceStep::watchReadsForTesting(ReadWatcher watcher) {
    readWatch.set(std::move(watcher));
}

}  // namespace net
