#include "CWisprMessage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "XMLParserEngin.h"

namespace {

constexpr size_t kLongestParsedText = 4096;
constexpr const char* kRootName = "WISPAccessGatewayParam";
constexpr const char* kMessageNames[] = {"Proxy", "Redirect", "AuthenticationReply",
                                         "AuthenticationPollReply", "LogoffReply",
                                         "AbortLoginReply"};

int toInt(const std::string& value)
{
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (number > INT_MAX) return INT_MAX;
    if (number < INT_MIN) return INT_MIN;
    return static_cast<int>(number);
}

bool isNameEnd(char c)
{
    return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c));
}

// Where the element `name` opens in `text` ("<name" followed by ">", "/" or a blank), from `from` on.
size_t findOpeningTag(std::string_view text, std::string_view name, size_t from = 0)
{
    const std::string opening = "<" + std::string(name);
    for (size_t at = text.find(opening, from); at != std::string_view::npos;
         at = text.find(opening, at + 1)) {
        const size_t after = at + opening.size();
        if (after < text.size() && isNameEnd(text[after])) return at;
    }
    return std::string_view::npos;
}

// Where the closing tag of `name` begins ("</name" followed by ">" or a blank), from `from` on.
size_t findClosingTag(std::string_view text, std::string_view name, size_t from)
{
    const std::string closing = "</" + std::string(name);
    for (size_t at = text.find(closing, from); at != std::string_view::npos;
         at = text.find(closing, at + 1)) {
        const size_t after = at + closing.size();
        if (after < text.size() && (text[after] == '>' || std::isspace(static_cast<unsigned char>(text[after]))))
            return at;
    }
    return std::string_view::npos;
}

// Where the closing tags of a message body start, by name: each "</" followed by a name without
// "<" or ">" and then ">". Made in one pass, so that an element finds its closing tag without
// searching the rest of the body again (a body of unclosed elements would take time growing with
// its square); a name holding "<" has no closing tag.
class ClosingTags {
public:
    explicit ClosingTags(std::string_view body)
    {
        for (size_t at = body.find("</"); at != std::string_view::npos;) {
            const size_t nameStart = at + 2;
            const size_t stop = body.find_first_of("<>", nameStart);
            if (stop == std::string_view::npos) break;
            if (body[stop] == '>') m_Starts[body.substr(nameStart, stop - nameStart)].push_back(at);
            at = body.find("</", stop);
        }
    }

    // Where the first "</name>" at or after `from` starts, or npos.
    size_t After(std::string_view name, size_t from) const
    {
        const auto found = m_Starts.find(name);
        if (found == m_Starts.end()) return std::string_view::npos;
        const auto at = std::lower_bound(found->second.begin(), found->second.end(), from);
        return at == found->second.end() ? std::string_view::npos : *at;
    }

private:
    std::unordered_map<std::string_view, std::vector<size_t>> m_Starts;
};

// The elements of a message body, each as the text from its "<" to the end of its closing tag
// (or of its own tag when it closes itself or has no closing tag).
std::vector<std::string_view> cutElements(std::string_view body)
{
    const ClosingTags closings(body);
    std::vector<std::string_view> elements;
    size_t at = 0;
    while (at < body.size()) {
        const size_t open = body.find('<', at);
        if (open == std::string_view::npos) break;
        const size_t close = body.find('>', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view tag = body.substr(open + 1, close - open - 1);
        at = close + 1;
        if (!tag.empty() && tag.back() == '/') {
            elements.push_back(body.substr(open, close + 1 - open));
            continue;
        }
        if (tag.empty()) continue;
        const size_t end = closings.After(tag, close + 1);
        if (end == std::string_view::npos) {
            elements.push_back(body.substr(open, close + 1 - open));
            continue;
        }
        at = end + tag.size() + 3;  // "</" tag ">"
        elements.push_back(body.substr(open, at - open));
    }
    return elements;
}

}  // namespace

int replace_all(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) return 0;
    // One pass over the original: a match is never looked for inside an inserted `to`.
    std::string result;
    int count = 0;
    size_t done = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
        if (count == 0) result.reserve(text.size());
        result.append(text, done, at - done).append(to);
        done = at + from.size();
        ++count;
    }
    if (count == 0) return 0;
    result.append(text, done, std::string::npos);
    text = std::move(result);
    return count;
}

CWisprMessage::CWisprMessage() : m_MsgFields(std::make_unique<CMessageFields>()) {}

CWisprMessage::~CWisprMessage() = default;

int CWisprMessage::MessageTypeOf(const char* elementName)
{
    if (elementName == nullptr) return -1;
    for (size_t i = 0; i < std::size(kMessageNames); ++i) {
        if (std::strcmp(elementName, kMessageNames[i]) == 0) return static_cast<int>(i) + 1;
    }
    return -1;
}

int CWisprMessage::Parser(const char* text)
{
    if (text == nullptr || std::strlen(text) > kLongestParsedText) return -1;

    XMLParserEngin xml;
    xml.XMLInterLoad(text);
    xml.ParserL();
    NBElement root = xml.GetRootElement();
    if (root == nullptr) return -1;
    const char* rootName = XMLParserEngin::GetElementID(root);
    NBElement message = XMLParserEngin::FirstChildElement(root);
    if (rootName == nullptr || std::strcmp(rootName, kRootName) != 0 || message == nullptr) return -1;

    m_MsgFields->clear();
    const int type = MessageTypeOf(XMLParserEngin::GetElementID(message));
    if (type < 0) return -1;
    m_MessageType = type;

    for (NBElement field = XMLParserEngin::FirstChildElement(message); field != nullptr;
         field = XMLParserEngin::GetNextElement(field)) {
        const char* name = XMLParserEngin::GetElementID(field);
        if (name == nullptr) continue;
        const char* value = XMLParserEngin::GetData(message, name);
        if (value != nullptr) m_MsgFields->emplace(name, value);
    }
    return 0;
}

int CWisprMessage::ParserEx(const char* text)
{
    m_MessageType = -1;
    m_MsgFields->clear();
    if (text == nullptr) return -1;
    const std::string_view all(text);

    int type = -1;
    std::string_view body;
    for (size_t i = 0; i < std::size(kMessageNames) && type < 0; ++i) {
        const size_t opening = findOpeningTag(all, kMessageNames[i]);
        if (opening == std::string_view::npos) continue;
        const size_t tagEnd = all.find('>', opening);
        if (tagEnd == std::string_view::npos) continue;
        type = static_cast<int>(i) + 1;
        const size_t start = tagEnd + 1;
        const size_t end = findClosingTag(all, kMessageNames[i], start);
        if (end == std::string_view::npos || end <= start) return -1;
        body = all.substr(start, end - start);
    }
    if (type < 0) return -1;

    for (std::string_view element : cutElements(body)) {
        const size_t open = element.find('<');
        const size_t close = element.find('>', open);
        if (open == std::string_view::npos || close == std::string_view::npos) continue;
        std::string_view tag = element.substr(open + 1, close - open - 1);
        if (!tag.empty() && tag.back() == '/') {
            tag.remove_suffix(1);
            m_MsgFields->emplace(std::string(tag), std::string());
            continue;
        }
        const std::string closing = "</" + std::string(tag) + ">";
        const size_t end = element.find(closing, close + 1);
        if (end == std::string_view::npos) continue;
        std::string value(element.substr(close + 1, end - close - 1));
        const size_t cdata = value.find("<![CDATA[");
        if (cdata != std::string::npos) {
            const size_t from = cdata + std::strlen("<![CDATA[");
            const size_t to = value.find("]]", from);
            value = value.substr(from, to == std::string::npos ? std::string::npos : to - from);
        }
        if (IsXMLEncoding(value)) value = XMLDecode(value);
        m_MsgFields->emplace(std::string(tag), std::move(value));
    }
    if (m_MsgFields->empty()) return -1;
    m_MessageType = type;
    return 0;
}

int CWisprMessage::GetMessageType() const
{
    return m_MessageType;
}

int CWisprMessage::GetResponseCode()
{
    return GetFieldValueInt(std::string("ResponseCode"));
}

int CWisprMessage::GetFieldValueInt(const std::string& name)
{
    return toInt((*m_MsgFields)[name]);
}

std::string CWisprMessage::GetFieldValueString(const std::string& name) const
{
    auto found = m_MsgFields->find(name);
    return found == m_MsgFields->end() ? std::string() : found->second;
}

int CWisprMessage::GetFieldCount() const
{
    return static_cast<int>(m_MsgFields->size());
}

std::string CWisprMessage::GetFieldValueName(int index) const
{
    if (index < 0 || index >= GetFieldCount()) return std::string();
    return std::next(m_MsgFields->begin(), index)->first;
}

int CWisprMessage::GetFieldValueInt(int index) const
{
    if (index < 0 || index >= GetFieldCount()) return -1;
    return toInt(std::next(m_MsgFields->begin(), index)->second);
}

std::string CWisprMessage::GetFieldValueString(int index) const
{
    if (index < 0 || index >= GetFieldCount()) return std::string();
    return std::next(m_MsgFields->begin(), index)->second;
}

bool CWisprMessage::IsXMLEncoding(std::string_view text)
{
    for (const char* entity : {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"}) {
        if (text.find(entity) != std::string_view::npos) return true;
    }
    return false;
}

std::string CWisprMessage::XMLDecode(const std::string& text)
{
    // One pass with the results of decoding "&lt;", "&gt;", "&amp;", "&apos;" and "&quot;" one
    // entity kind after the other: the "&" that "&amp;" leaves is read again only by the two kinds
    // decoded after it, so "&amp;apos;" gives "'" while "&amp;lt;" stays "&lt;".
    static constexpr struct {
        std::string_view entity;
        char character;
    } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
    constexpr std::string_view kAmp = "&amp;";
    const std::string_view source(text);
    std::string decoded;
    decoded.reserve(text.size());
    size_t at = 0;
    for (size_t amp = source.find('&'); amp != std::string_view::npos; amp = source.find('&', at)) {
        decoded.append(source, at, amp - at);
        const std::string_view rest = source.substr(amp);
        char character = '&';
        size_t length = 1;
        for (const auto& e : kEntities) {
            if (rest.substr(0, e.entity.size()) == e.entity) {
                character = e.character;
                length = e.entity.size();
                break;
            }
        }
        if (rest.substr(0, kAmp.size()) == kAmp) {
            const std::string_view after = rest.substr(kAmp.size());
            if (after.substr(0, 5) == "apos;") {
                character = '\'';
                length += 5;
            } else if (after.substr(0, 5) == "quot;") {
                character = '"';
                length += 5;
            }
        }
        decoded += character;
        at = amp + length;
    }
    decoded.append(source, at, std::string_view::npos);
    return decoded;
}

std::string CWisprMessage::XMLEncode(const std::string& text)
{
    std::string encoded = text;
    replace_all(encoded, "&", "&amp;");
    replace_all(encoded, "<", "&lt;");
    replace_all(encoded, ">", "&gt;");
    replace_all(encoded, "'", "&apos;");
    replace_all(encoded, "\"", "&quot;");
    return encoded;
}
