#include "Interfaces.h"

#include <mutex>

#include "InterfaceList.h"
#include "InterfaceStep.h"
#include "WifiInterface.h"

namespace net {

namespace {

std::mutex overrideMutex;
std::optional<InterfaceFacts> factsOverride;

}  // namespace

void Interfaces::setFactsOverride(std::optional<InterfaceFacts> facts) {
    std::lock_guard lock(overrideMutex);
    factsOverride = std::move(facts);
}

InterfaceFacts Interfaces::facts(const std::string& name) {
    {
        std::lock_guard lock(overrideMutex);
        if (factsOverride) return *factsOverride;
    }
    InterfaceFacts facts;
    const std::string wanted = WifiInterface::resolve(name);
    const std::shared_ptr<const InterfaceList> list = InterfaceStep::interfaceList();
    for (const InterfaceList::Entry& entry : list->entries()) {
        if (entry.name.find(wanted) == std::string::npos) continue;
        if (entry.isIPv4 && !facts.ipv4) {
            facts.ipv4 = entry.ipv4;
        } else if (entry.isLink && !facts.hasLink) {
            facts.hasLink = true;
            facts.mac = entry.mac;
            facts.receivedBytes = entry.receivedBytes;
            facts.sentBytes = entry.sentBytes;
        }
    }
    return facts;
}

}  // namespace net
