// The engine HTTP client's address splitter on arbitrary text: host, port and scheme.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "CHttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string url(reinterpret_cast<const char*>(data), size);
    char host[256];
    std::memset(host, 'x', sizeof host);
    std::uint16_t port = 0;
    int ssl = -1;
    const int result = CHttpClient::ParserUrl(url.c_str(), static_cast<int>(url.size()), host, 64, port, ssl);
    // The host fits the size given, with its end; nothing past it is written.
    if (result == 0 && std::memchr(host, '\0', 64) == nullptr) __builtin_trap();
    for (std::size_t i = 64; i < sizeof host; ++i) {
        if (host[i] != 'x') __builtin_trap();
    }
    if (result == 0 && ssl != 0 && ssl != 1) __builtin_trap();
    return 0;
}
