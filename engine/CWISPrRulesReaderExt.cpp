#include "CWISPrRulesReaderExt.h"

#include <cctype>
#include <cstring>

bool CWISPrRulesReaderExt::VerfiyData(char* text)
{
    if (text == nullptr) return false;
    if (char* name = std::strstr(text, "rules-v2")) {
        // Blank the "-v2" of the root's name, up to the blank or the ">" that ends it.
        char* cursor = name + std::strlen("rules");
        while (*cursor != '\0' && *cursor != '>' && !std::isspace(static_cast<unsigned char>(*cursor)))
            *cursor++ = ' ';
        if (char* closing = std::strstr(cursor, "</rules-v2>"))
            std::memcpy(closing, "</rules>\0\0\0", std::strlen("</rules-v2>"));
    }
    return CWISPrRulesReader::VerfiyData(text);
}
