#include "ManagementServerRequest.h"

#include "WisprGatewayRequest.h"

#include <cctype>
#include <cstdlib>

namespace lab {

namespace {

std::string decodeEntities(const std::string& text)
{
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            const std::string name(entity);
            if (text.compare(i, name.size(), name) == 0) {
                decoded += character;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            decoded += text[i++];
    }
    return decoded;
}

// The flat child elements of the document's root element ("<name>text</name>").
std::vector<std::pair<std::string, std::string>> childFields(const std::string& xml)
{
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t at = xml.find("<message>");
    if (at == std::string::npos)
        return fields;
    at += 9;
    while (true) {
        const std::size_t open = xml.find('<', at);
        if (open == std::string::npos || xml.compare(open, 2, "</") == 0)
            break;
        const std::size_t openEnd = xml.find('>', open);
        if (openEnd == std::string::npos)
            break;
        const std::string name = xml.substr(open + 1, openEnd - open - 1);
        const std::string closing = "</" + name + ">";
        const std::size_t close = xml.find(closing, openEnd + 1);
        if (close == std::string::npos)
            break;
        fields.emplace_back(name, decodeEntities(xml.substr(openEnd + 1, close - openEnd - 1)));
        at = close + closing.size();
    }
    return fields;
}

} // namespace

std::string ManagementServerRequest::field(const std::string& name) const
{
    for (const auto& [fieldName, value] : fields) {
        if (fieldName == name)
            return value;
    }
    return std::string();
}

std::vector<std::string> ManagementServerRequest::fieldNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : fields)
        names.push_back(entry.first);
    return names;
}

ManagementServerRequest ManagementServerRequest::parse(const std::string& raw)
{
    ManagementServerRequest parsed;
    parsed.raw = raw;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos || !WisprGatewayRequest::parseHead(raw.substr(0, headEnd + 4), parsed.request))
        return parsed;
    const std::optional<std::string> length = parsed.request.header("Content-Length");
    const std::size_t bodyLength = length ? static_cast<std::size_t>(std::strtoull(length->c_str(), nullptr, 10)) : 0;
    parsed.request.body = raw.substr(headEnd + 4, bodyLength);

    const std::string& body = parsed.request.body;
    if (body.size() >= 9 && body.compare(0, 7, "action=") == 0 && std::isdigit(static_cast<unsigned char>(body[7]))
        && std::isdigit(static_cast<unsigned char>(body[8]))) {
        parsed.action = (body[7] - '0') * 10 + (body[8] - '0');
        parsed.xml = body.substr(9);
        parsed.fields = childFields(parsed.xml);
    }
    return parsed;
}

} // namespace lab
