// The XML entity codec over any text: decoding never grows a text, and encoding then decoding
// gives a text without entity references back unchanged.

#include "BRQXmlCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string decoded = BRQXmlCodec::xmlDecode(text);
    if (decoded.size() > text.size()) __builtin_trap();
    if (text.find('&') == std::string::npos && decoded != text) __builtin_trap();
    if (text.find('&') == std::string::npos && BRQXmlCodec::xmlDecode(BRQXmlCodec::xmlEncode(text)) != text) __builtin_trap();
    return 0;
}
