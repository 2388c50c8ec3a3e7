// The engine's HTTP response head parser on arbitrary bytes: the first byte sets the size of the
// pieces the rest is fed in, so the end of the header block falls at every cut; a complete block
// is then read into a status, header fields and cookies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CHttpHeaderCollection.h"
#include "CHttpResponseParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t piece = static_cast<std::size_t>(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    CHttpResponseParser parser;
    std::size_t at = 0;
    while (at < length) {
        const int count = static_cast<int>(std::min(piece, length - at));
        int bodyOffset = -1;
        const CHttpResponseParser::TFeedResult result = parser.Feed(bytes + at, count, bodyOffset);
        if (result == CHttpResponseParser::EHeaderTooLong) break;
        if (result == CHttpResponseParser::EHeaderDone) {
            if (bodyOffset < 0 || bodyOffset > count) std::abort();
            const std::string& block = parser.GetHeaderBlock();
            if (block.empty() || block.size() >= CHttpResponseParser::EHeaderBufferSize || block.back() != '\n')
                std::abort();
            int code = 0;
            CHttpHeaderCollection headers;
            std::vector<std::string> cookies;
            CHttpResponseParser::ParseHead(block, code, headers, cookies);
            for (const auto& [name, value] : headers) {
                if (headers.GetHeaderValue(name) != value) std::abort();
            }
            break;
        }
        at += static_cast<std::size_t>(count);
    }
    return 0;
}
