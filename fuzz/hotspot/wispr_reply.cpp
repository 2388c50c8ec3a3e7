// The hotspot login's reading of gateway pages on arbitrary bytes: cutting the WISPr block, reading
// it, and finding the page's meta-refresh or script redirect.

#include "HttpUtil.h"
#include "TimeCardBalanceRequest.h"
#include "VelantraWifi.h"
#include "WisprPatterns.h"
#include "WisprReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page(reinterpret_cast<const char*>(data), size);

    std::string block = page;
    VelantraWifi::GetWisprDataFromData(block);
    const WisprReply reply(block);
    (void)reply.loginUrl();
    (void)reply.logoffUrl();
    (void)reply.isSuccess();

    (void)WisprReply(page).isSuccess();
    (void)HttpUtil::getNextURLRequestWithData(page);
    (void)WisprPatterns::metaRefresh(page);
    (void)WisprPatterns::scriptRedirect(page);
    (void)TimeCardBalanceRequest::secondsInReply(page);
    return 0;
}
