// The roaming update service's SOAP "checkVersion" reply, read into the module list the request
// carried: the phone book and a second module, so text meant for one module must not land in the
// other. Nothing is asked of the network; the configuration store is absent, so package addresses
// get no prefix.
#include "BRQModuleInfo.h"
#include "BRQModuleInfoManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<BRQModuleInfo> modules(2);
    modules[0].setModuleName(BRQModuleInfoManager::kPhoneBookModule);
    modules[0].setLocalVersion("1.0.0");
    modules[1].setModuleName("CLIENT");
    modules[1].setLocalVersion("3.2.0");

    BRQModuleInfoManager manager;
    manager.readVersionReply(reply, &modules);
    if (modules.size() != 2 || !modules[1].phonebookCheckSum().empty()) std::abort();
    return 0;
}
