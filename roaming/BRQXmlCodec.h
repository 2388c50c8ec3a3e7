#pragma once

#include <string>
#include <string_view>

// The five predefined XML entity references and their characters. The WISPr client decodes
// every element value it reads from a gateway's WISPAccessGatewayParam block with xmlDecode.
class BRQXmlCodec {
public:
    // Replaces, one after the other over the whole text, "&amp;" by "&", then "&quot;", "&apos;",
    // "&gt;" and "&lt;" by their characters; so "&amp;lt;" becomes "<". Other "&" sequences stay.
    static std::string xmlDecode(std::string_view text);
    // Replaces "&" first, then the double quote, "'", ">" and "<" by their references.
    static std::string xmlEncode(std::string_view text);
};
