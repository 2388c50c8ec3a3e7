// The WISPr login client's reading of a gateway page on arbitrary bytes: the WISPr check, cutting
// the WISPAccessGatewayParam block out (with its CDATA repair of address elements) and the
// meta-refresh scan. (The Location / Refresh scans read the live HTTP client's headers and are
// reached only during an exchange.) Pages may be as long as the client's body limit, so run it with
// -max_len up to CWISPrUtil::MaxBodySize.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CWISPrUtil.h"
#include "EnginePageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > CWISPrUtil::MaxBodySize) return 0;
    static test_support::SilentWisprObserver observer;
    static test_support::EnginePageReader reader(observer);
    const std::string page(reinterpret_cast<const char*>(data), size);

    std::size_t seen = reader.IsWiprMessage(page) ? 1 : 0;
    std::string block;
    if (reader.GetWisprMessage(page, block)) {
        if (block.size() > page.size() * 8 + 4096) __builtin_trap();  // the repair only wraps text
        seen += block.size();
    }
    std::string repaired = page;
    reader.ProcessXMLMessageUrl(repaired, "LoginURL");
    std::string address;
    seen += reader.ProcessHTMLMetaTag(page, address) == 1 ? address.size() : 0;
    return seen == SIZE_MAX ? 1 : 0;
}
