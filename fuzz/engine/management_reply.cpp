// Feeds arbitrary bytes to the management reply parser as a reply to every kind of request and
// reads back every table it fills.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CHashMap.h"
#include "CProtocolParser.h"

namespace {

std::size_t tableSize(const CHashMap* table)
{
    std::size_t seen = 0;
    std::string key;
    std::string value;
    for (int i = 0; table->GetKeyValue(i, key, value) == 0; ++i) seen += key.size() + value.size();
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    CProtocolParser parser;
    std::size_t seen = 0;
    for (const TOperationState asked : {EUserLogin, ESoftwareRegister, EUpgradeAppConfig}) {
        TOperationState state = asked;
        seen += static_cast<std::size_t>(parser.ProcessResponse(state, body.data(), static_cast<int>(body.size())) + 1);
        seen += static_cast<std::size_t>(state);
    }
    seen += static_cast<std::size_t>(parser.ProcessUpgradeMessage(parser.GetUpgradeMsg()) + 1);
    for (const CHashMap* table : {parser.GetUserLoginMsg(), parser.GetRegisterMsg(), parser.GetPushMessage(),
                                  parser.GetProfileMessage(), parser.GetUpgradeMsg(), parser.GetBaseMsg()})
        seen += tableSize(table);
    seen += parser.GetSessionID().size() + parser.GetEnterpriseID().size() + (parser.GetLoginResult() ? 1 : 0);
    return seen == SIZE_MAX ? 1 : 0;
}
