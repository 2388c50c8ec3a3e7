#include "XmlShape.h"

#include <algorithm>

namespace {

// Where the reading stands, one context for each of the parser's own.
enum class Context {
    Text,
    Entity,          // after '&', up to ';'
    TagStart,        // after '<'
    TagName,
    TagEnd,          // the next character must be '>'
    Attribute,       // where an attribute's name may start
    AttributeName,   // up to its '='
    Value,           // after '=', up to the opening quote
    ApostropheValue,
    QuoteValue,
    AfterValue,
    Blanks,          // blanks, then `afterBlanks`
    Markup,          // after "<!"
    Declaration,     // "<!DOCTYPE ...", up to the first '>'
    CommentStart,    // after "<!-", which must go on with '-'
    Comment,
    CommentDash,
    CommentEnd,      // after "--", which must go on with '>'
    SectionName,     // after "<![", which must go on with "CDATA["
    Cdata,
    CdataBracket,
    CdataBrackets,
    Instruction,     // "<?...", up to the first '>'
};

enum class TagKind { Open, Close, Single };

constexpr std::string_view kCdataOpening = "CDATA[";
// The longest entity name the parser takes.
constexpr std::size_t kLongestEntity = 7;

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes the parser refuses wherever they come.
bool isRefused(unsigned char c)
{
    return c == 0 || c == 0xFE || c == 0xFF;
}

}  // namespace

XmlShape XmlShape::of(std::string_view text)
{
    XmlShape shape;
    Context context = Context::Text;
    Context afterBlanks = Context::Text;
    TagKind kind = TagKind::Open;
    std::size_t attributes = 0;
    std::size_t depth = 0;
    std::size_t entityLength = 0;
    std::size_t sectionMatched = 0;

    const auto endTag = [&] {
        if (kind == TagKind::Close) {
            if (depth > 0) --depth;
            return;
        }
        ++shape.elements;
        shape.deepestNesting = std::max(shape.deepestNesting, depth + 1);
        if (kind == TagKind::Open) ++depth;
    };

    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (isRefused(c)) return shape;
        // The parser checks a UTF-8 sequence apart from the context it stands in.
        if (c >= 0x80) {
            ++at;
            continue;
        }
        bool again = false;  // the character is read again in the new context
        switch (context) {
        case Context::Text:
            if (c == '&') {
                context = Context::Entity;
                entityLength = 0;
            } else if (c == '<') {
                context = Context::TagStart;
            }
            break;
        case Context::Entity:
            if (c == ';') context = Context::Text;
            else if (++entityLength > kLongestEntity) return shape;
            break;
        case Context::TagStart:
            attributes = 0;
            context = Context::TagName;
            if (c == '/') kind = TagKind::Close;
            else if (c == '?') context = Context::Instruction;
            else if (c == '!') context = Context::Markup;
            else kind = TagKind::Open;  // the name's first character, whatever it is
            break;
        case Context::TagName:
            if (isBlank(c)) {
                afterBlanks = kind == TagKind::Close ? Context::TagEnd : Context::Attribute;
                context = Context::Blanks;
            } else if (c == '/') {
                if (kind == TagKind::Close) return shape;
                kind = TagKind::Single;
                context = Context::TagEnd;
            } else if (c == '>') {
                context = Context::TagEnd;
                again = true;
            }
            break;
        case Context::TagEnd:
            if (c != '>') return shape;
            endTag();
            context = Context::Text;
            break;
        case Context::Attribute:
        case Context::AfterValue:
            if (c == '/') {
                kind = TagKind::Single;
                context = Context::TagEnd;
            } else if (c == '>') {
                context = Context::TagEnd;
                again = true;
            } else if (context == Context::Attribute) {
                context = Context::AttributeName;
            } else {
                context = Context::Attribute;
                again = true;
            }
            break;
        case Context::AttributeName:
            if (c == '=') context = Context::Value;
            break;
        case Context::Value:
            if (isBlank(c)) break;
            if (c == '\'') context = Context::ApostropheValue;
            else if (c == '"') context = Context::QuoteValue;
            else return shape;
            break;
        case Context::ApostropheValue:
        case Context::QuoteValue:
            if (c == (context == Context::ApostropheValue ? '\'' : '"')) {
                shape.mostAttributes = std::max(shape.mostAttributes, ++attributes);
                afterBlanks = Context::AfterValue;
                context = Context::Blanks;
            }
            break;
        case Context::Blanks:
            if (!isBlank(c)) {
                context = afterBlanks;
                again = true;
            }
            break;
        case Context::Markup:
            if (c == '[') {
                context = Context::SectionName;
                sectionMatched = 0;
            } else if (c == '-') {
                context = Context::CommentStart;
            } else {
                context = Context::Declaration;
                again = true;
            }
            break;
        case Context::Declaration:
        case Context::Instruction:
            if (c == '>') context = Context::Text;
            break;
        case Context::CommentStart:
            if (c != '-') return shape;
            context = Context::Comment;
            break;
        case Context::Comment:
            if (c == '-') context = Context::CommentDash;
            break;
        case Context::CommentDash:
            context = c == '-' ? Context::CommentEnd : Context::Comment;
            break;
        case Context::CommentEnd:
            if (c != '>') return shape;
            context = Context::Text;
            break;
        case Context::SectionName:
            if (c != kCdataOpening[sectionMatched]) return shape;
            if (++sectionMatched == kCdataOpening.size()) context = Context::Cdata;
            break;
        case Context::Cdata:
            if (c == ']') context = Context::CdataBracket;
            break;
        case Context::CdataBracket:
            context = c == ']' ? Context::CdataBrackets : Context::Cdata;
            break;
        case Context::CdataBrackets:
            // "]]]>" does not end the section: the third ']' is taken as text.
            context = c == '>' ? Context::Text : Context::Cdata;
            break;
        }
        if (!again) ++at;
    }
    return shape;
}
