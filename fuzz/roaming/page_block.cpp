// Reading a gateway page as the roaming WISPr client does: the WISPr block cut out of the page,
// its elements read, the block parsed into a record, the redirect digging over the whole page. On
// pages up to 8 KiB (where the plain way keeps up) the comments must go as they go pass by pass
// over the whole page.

#include "BRQPageResult.h"
#include "BRQPageText.h"
#include "BRQWISPr.h"
#include "BRQWISPrResponse.h"
#include "CommentsRemovedPassByPass.h"
#include "Utf8.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string page = BRQPageText::decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!fnd::Utf8::isValid(page)) __builtin_trap();

    const BRQPageResult result(page);
    const std::string block = result.getXmlFormatData();
    if (!block.empty() && page.find(block) == std::string::npos) __builtin_trap();

    for (const char* tag : {"MessageType", "ResponseCode", "LoginURL", "NextURL", "Delay", "LoginResultsURL"}) {
        BRQWISPr::getTagValue(block, tag, "");
    }
    BRQWISPr client(60);
    std::unique_ptr<BRQWISPrResponse> record;
    client.parseWISPrResponse(&record, block, "http://gateway.example/portal/page");
    BRQWISPr::diggRedirectUrl(page);
    if (page.size() <= 8 * 1024 &&
        BRQWISPr::deleteCommentMessageFormUrl(page) != test_support::commentsRemovedPassByPass(page)) {
        __builtin_trap();
    }
    return 0;
}
