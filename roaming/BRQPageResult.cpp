#include "BRQPageResult.h"

#include <string_view>

std::string BRQPageResult::getXmlFormatData() const {
    static constexpr std::string_view kOpening = "<WISPAccessGatewayParam";
    static constexpr std::string_view kClosing = "</WISPAccessGatewayParam>";
    const std::size_t start = responseData_.find(kOpening);
    if (start == std::string::npos) return {};
    const std::size_t end = responseData_.find(kClosing, start + kOpening.size());
    if (end == std::string::npos) return {};
    return responseData_.substr(start, end + kClosing.size() - start);
}
