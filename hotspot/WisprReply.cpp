#include "WisprReply.h"

#include "XmlPullReader.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Leading blanks, an optional sign, then digits up to the first other character; 0 without
// digits. Values beyond 32 bits stop at the nearest limit.
std::int32_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value >= kLimit ? kLimit - 1 : value);
}

}  // namespace

WisprReply::WisprReply(std::string_view block) {
    enum class Field { None, MessageType, ResponseCode, AccessLocation, Url, SecondUrl, Message, AccessProcedure };
    struct Name {
        const char* name;
        Field field;
    };
    static constexpr Name kFields[] = {
        {"MessageType", Field::MessageType},       {"ResponseCode", Field::ResponseCode},
        {"AccessLocation", Field::AccessLocation}, {"KeepAlive", Field::AccessLocation},
        {"LoginURL", Field::Url},                  {"LogoffURL", Field::Url},
        {"AbortLoginURL", Field::SecondUrl},       {"LoginResultsURL", Field::SecondUrl},
        {"LocationName", Field::Message},          {"ReplyMessage", Field::Message},
        {"AccessProcedure", Field::AccessProcedure},
    };
    static constexpr std::pair<const char*, Kind> kKinds[] = {
        {"Redirect", Redirect}, {"AuthenticationReply", AuthenticationReply}, {"LogoffReply", LogoffReply}};

    fnd::XmlPullReader reader(block);
    Field pending = Field::None;
    while (reader.read()) {
        switch (reader.nodeType()) {
        case fnd::XmlPullReader::NodeType::Element: {
            const std::string& name = reader.nodeName();
            for (const auto& [kindName, value] : kKinds) {
                if (sameName(name, kindName)) kind = value;
            }
            for (const Name& entry : kFields) {
                if (sameName(name, entry.name)) pending = entry.field;
            }
            break;
        }
        case fnd::XmlPullReader::NodeType::Text:
        case fnd::XmlPullReader::NodeType::CData: {
            const std::string& text = reader.nodeData();
            switch (pending) {
            case Field::None: break;
            case Field::MessageType: messageType = leadingInteger(text); break;
            case Field::ResponseCode: responseCode = leadingInteger(text); break;
            case Field::AccessLocation: accessLocation = leadingInteger(text); break;
            case Field::Url: url = text; break;
            case Field::SecondUrl: secondUrl = text; break;
            case Field::Message: message = text; break;
            case Field::AccessProcedure: accessProcedure = text; break;
            }
            pending = Field::None;
            break;
        }
        default:
            break;
        }
    }
}

std::string WisprReply::loginUrl() const {
    return messageType == kMessageRedirect ? url : std::string();
}

std::string WisprReply::logoffUrl() const {
    return messageType == kMessageAuthenticationReply ? url : std::string();
}

bool WisprReply::isSuccess() const {
    switch (messageType) {
    case 0: return false;
    case kMessageAuthenticationReply: return responseCode == kResponseLoginSucceeded;
    case kMessageLogoffReply: return responseCode == kResponseLogoffSucceeded;
    default: return true;
    }
}
