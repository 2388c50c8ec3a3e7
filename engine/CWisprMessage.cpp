#include "CWisprMessage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "TextHash.h"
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

// The closing tags of a message body ("</", a name, ">": the name is all the text up to the first
// ">", "<" included), found again by the hash of their name. Made in one pass, so that an element
// finds its closing tag without searching the rest of the body again (a body of unclosed elements
// would take time growing with its square).
class ClosingTags {
public:
    explicit ClosingTags(std::string_view body) : m_Body(body)
    {
        using fnd::TextHash;
        const TextHash::Value base = m_Hash.power(1);
        m_Prefixes.reserve(body.size() + 1);
        m_Prefixes.push_back(0);
        for (const char c : body)
            m_Prefixes.push_back(TextHash::add(TextHash::multiply(m_Prefixes.back(), base), TextHash::weight(c)));
        size_t nameEnd = 0;  // the first ">" at or after the name's start
        for (size_t at = body.find("</"); at != std::string_view::npos; at = body.find("</", at + 2)) {
            const size_t nameStart = at + 2;
            if (nameEnd < nameStart) nameEnd = body.find('>', nameStart);
            if (nameEnd == std::string_view::npos) break;
            if (nameEnd > nameStart) m_Starts.push_back({Hash(nameStart, nameEnd), at});
        }
        std::sort(m_Starts.begin(), m_Starts.end());
    }

    // Where the first "</name>" at or after `from` starts, or npos; the name is the body's text
    // from `nameStart` to `nameEnd`.
    size_t After(size_t nameStart, size_t nameEnd, size_t from)
    {
        const fnd::TextHash::Value hash = Hash(nameStart, nameEnd);
        const std::string_view name = m_Body.substr(nameStart, nameEnd - nameStart);
        for (auto at = std::lower_bound(m_Starts.begin(), m_Starts.end(), std::make_pair(hash, from));
             at != m_Starts.end() && at->first == hash; ++at) {
            // A name of another text with the same hash, by a chance too small to matter, is passed.
            const size_t start = at->second;
            if (m_Body.substr(start + 2, name.size()) == name && m_Body.substr(start + 2 + name.size(), 1) == ">")
                return start;
        }
        return std::string_view::npos;
    }

private:
    // The hash of the body's text from `start` to `end`.
    fnd::TextHash::Value Hash(size_t start, size_t end)
    {
        using fnd::TextHash;
        return TextHash::subtract(m_Prefixes[end],
                                  TextHash::multiply(m_Prefixes[start], m_Hash.power(static_cast<long>(end - start))));
    }

    std::string_view m_Body;
    fnd::TextHash m_Hash;
    std::vector<fnd::TextHash::Value> m_Prefixes;  // the hash of the body's first i characters
    std::vector<std::pair<fnd::TextHash::Value, size_t>> m_Starts;  // name's hash and start, in order
};

// One element of a message body: its name and, unless it closes itself, where its value is.
struct Element {
    std::string_view name;
    bool selfClosed = false;
    std::optional<std::string_view> value;  // none without a closing tag
};

// Hands the elements of a message body to `take`, in order.
template <typename Take>
void cutElements(std::string_view body, Take take)
{
    ClosingTags closings(body);
    size_t at = 0;
    while (at < body.size()) {
        const size_t open = body.find('<', at);
        if (open == std::string_view::npos) break;
        const size_t close = body.find('>', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view tag = body.substr(open + 1, close - open - 1);
        at = close + 1;
        if (!tag.empty() && tag.back() == '/') {
            take(Element{tag.substr(0, tag.size() - 1), true, std::nullopt});
            continue;
        }
        if (tag.empty()) continue;
        const size_t end = closings.After(open + 1, close, close + 1);
        if (end == std::string_view::npos) {
            take(Element{tag, false, std::nullopt});
            continue;
        }
        take(Element{tag, false, body.substr(close + 1, end - close - 1)});
        at = end + tag.size() + 3;  // "</" tag ">"
    }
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

    cutElements(body, [this](const Element& element) {
        if (element.selfClosed) {
            m_MsgFields->emplace(std::string(element.name), std::string());
            return;
        }
        if (!element.value) return;
        std::string value(*element.value);
        const size_t cdata = value.find("<![CDATA[");
        if (cdata != std::string::npos) {
            const size_t from = cdata + std::strlen("<![CDATA[");
            const size_t to = value.find("]]", from);
            value = value.substr(from, to == std::string::npos ? std::string::npos : to - from);
        }
        if (IsXMLEncoding(value)) value = XMLDecode(value);
        m_MsgFields->emplace(std::string(element.name), std::move(value));
    });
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
