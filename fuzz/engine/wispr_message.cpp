// Feeds arbitrary text to both WISPr message readers and reads back every field they report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CWisprMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL for the readers
    std::size_t seen = 0;
    CWisprMessage message;
    for (int reader = 0; reader < 2; ++reader) {
        const int result = reader == 0 ? message.Parser(text.c_str()) : message.ParserEx(text.c_str());
        if (result != 0) continue;
        seen += static_cast<std::size_t>(message.GetMessageType());
        for (int i = 0; i < message.GetFieldCount(); ++i) {
            seen += message.GetFieldValueName(i).size() + message.GetFieldValueString(i).size();
            seen += static_cast<std::size_t>(message.GetFieldValueInt(i));
        }
        seen += static_cast<std::size_t>(message.GetResponseCode());
        seen += message.GetFieldValueString("LoginURL").size();
    }
    if (CWisprMessage::IsXMLEncoding(text)) seen += CWisprMessage::XMLDecode(text).size();
    return seen == SIZE_MAX ? 1 : 0;
}
