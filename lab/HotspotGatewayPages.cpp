#include "HotspotGatewayPages.h"

#include <cctype>
#include <utility>
#include <vector>

namespace lab {

namespace {

using Style = HotspotGatewayPages::Style;

std::string escaped(const std::string& text, Style style) {
    if (style != Style::Entities)
        return text;
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

std::string named(std::string name, Style style) {
    for (char& c : name) {
        if (style == Style::LowerCase)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (style == Style::UpperCase)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

struct Element {
    std::string name;
    std::string text;
    bool address = false;
};

std::string element(const Element& e, Style style) {
    const std::string name = named(e.name, style);
    std::string text = escaped(e.text, style);
    if (e.address && style == Style::CData)
        text = "<![CDATA[" + e.text + "]]>";
    return "<" + name + ">" + text + "</" + name + ">\n";
}

std::string block(const std::string& messageElement, const std::vector<Element>& elements, Style style) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string root = named("WISPAccessGatewayParam", style);
    xml += "<" + root +
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xsi:noNamespaceSchemaLocation=\"http://www.wisp.example/WISPAccessGatewayParam.xsd\">\n";
    const std::string message = named(messageElement, style);
    xml += "<" + message + ">\n";
    for (const Element& e : elements)
        xml += element(e, style);
    xml += "</" + message + ">\n</" + root + ">";
    return xml;
}

std::string page(const std::string& title, const std::string& wisprBlock) {
    return "<html>\n<head><title>" + title +
           "</title></head>\n<body>\n<!--\n" + wisprBlock +
           "\n-->\n<p>Velantra</p>\n</body>\n</html>\n";
}

} // namespace

std::string HotspotGatewayPages::redirect(const std::string& loginUrl, Style style) {
    return page("Velantra", block("Redirect",
                                  {{"AccessProcedure", "1.0"},
                                   {"AccessLocation", "12"},
                                   {"LocationName", "Velantra Lab"},
                                   {"LoginURL", loginUrl, true},
                                   {"AbortLoginURL", loginUrl + "?abort=1", true},
                                   {"MessageType", "100"},
                                   {"ResponseCode", "0"}},
                                  style));
}

std::string HotspotGatewayPages::authenticationReply(int responseCode, const std::string& logoffUrl, Style style) {
    std::vector<Element> elements = {{"MessageType", "120"},
                                     {"ResponseCode", std::to_string(responseCode)},
                                     {"ReplyMessage", responseCode == 50 ? "Login succeeded" : "Login refused"}};
    if (!logoffUrl.empty())
        elements.push_back({"LogoffURL", logoffUrl, true});
    return page("Velantra", block("AuthenticationReply", elements, style));
}

std::string HotspotGatewayPages::logoffReply(int responseCode, Style style) {
    return page("Velantra", block("LogoffReply",
                                  {{"MessageType", "130"}, {"ResponseCode", std::to_string(responseCode)}},
                                  style));
}

std::string HotspotGatewayPages::message(int messageType, int responseCode) {
    return page("Velantra", block("Proxy",
                                  {{"MessageType", std::to_string(messageType)},
                                   {"ResponseCode", std::to_string(responseCode)}},
                                  Style::Usual));
}

std::string HotspotGatewayPages::metaRefresh(const std::string& url) {
    return "<html>\n<head>\n<meta http-equiv=\"refresh\" content=\"0; url=" + url +
           "\">\n</head>\n<body>Velantra</body>\n</html>\n";
}

std::string HotspotGatewayPages::scriptRedirect(const std::string& url) {
    return "<html>\n<head>\n<script type=\"text/javascript\">\nwindow.location.href = \"" + url +
           "\";\n</script>\n</head>\n<body>Velantra</body>\n</html>\n";
}

std::string HotspotGatewayPages::plain(const std::string& text) {
    return "<html>\n<head><title>Velantra</title></head>\n<body><p>" + text + "</p></body>\n</html>\n";
}

} // namespace lab
