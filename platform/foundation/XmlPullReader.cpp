#include "XmlPullReader.h"

#include <algorithm>

namespace fnd {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_' || byte == ':' || byte >= 0x80;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character of a numeric reference body ("#60", "#x3C"), or nothing when it is not one.
std::optional<char32_t> numericReference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') {
        return std::nullopt;
    }
    bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    char32_t code = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return code;
}

// Decodes the predefined entities and numeric references in one pass; anything else stays.
std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // References are short: a semicolon further on belongs to something else and is not
        // looked for (a text of ampersands would otherwise be searched to its end from each).
        constexpr std::size_t kLongestReference = 12;
        const std::size_t semicolon = text.substr(0, amp + kLongestReference + 1).find(';', amp + 1);
        if (semicolon == std::string_view::npos) {
            out += '&';
            i = amp + 1;
            continue;
        }
        std::string_view body = text.substr(amp + 1, semicolon - amp - 1);
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        auto named = std::find_if(std::begin(kNamed), std::end(kNamed), [&](const auto& entry) { return entry.first == body; });
        if (named != std::end(kNamed)) {
            out += named->second;
        } else if (std::optional<char32_t> code = numericReference(body)) {
            appendUtf8(out, *code);
        } else {
            out += '&';
            i = amp + 1;
            continue;
        }
        i = semicolon + 1;
    }
    return out;
}

std::string_view trimmedRight(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string readAll(XmlPullReader::ReadCallback& source) {
    int size = source.size();
    if (size <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        int got = source.read(bytes.data() + filled, static_cast<int>(bytes.size() - filled));
        if (got <= 0) {
            break;
        }
        filled += std::min(static_cast<std::size_t>(got), bytes.size() - filled);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

XmlPullReader::XmlPullReader(std::string_view document) : document_(document) {
    if (document_.rfind("\xEF\xBB\xBF", 0) == 0) {
        position_ = 3;
    }
}

XmlPullReader::XmlPullReader(ReadCallback& source) : XmlPullReader(readAll(source)) {}

const std::string& XmlPullReader::attributeName(std::size_t index) const {
    static const std::string none;
    return index < attributes_.size() ? attributes_[index].first : none;
}

const std::string& XmlPullReader::attributeValue(std::size_t index) const {
    static const std::string none;
    return index < attributes_.size() ? attributes_[index].second : none;
}

std::optional<std::string> XmlPullReader::attribute(std::string_view name) const {
    for (const auto& [attributeName, value] : attributes_) {
        if (attributeName == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string XmlPullReader::attributeOrEmpty(std::string_view name) const {
    return attribute(name).value_or(std::string());
}

void XmlPullReader::clearNode(NodeType type) {
    type_ = type;
    name_.clear();
    data_.clear();
    empty_ = false;
    attributes_.clear();
}

bool XmlPullReader::startsMarkup(std::size_t at) const {
    if (at + 1 >= document_.size() || document_[at] != '<') {
        return false;
    }
    char next = document_[at + 1];
    return next == '/' || next == '?' || next == '!' || isNameStart(next);
}

std::size_t XmlPullReader::nextMarkup(std::size_t from) const {
    std::size_t at = document_.find('<', from);
    while (at != std::string::npos && !startsMarkup(at)) {
        at = document_.find('<', at + 1);
    }
    return at == std::string::npos ? document_.size() : at;
}

bool XmlPullReader::read() {
    while (position_ < document_.size()) {
        if (startsMarkup(position_)) {
            if (readMarkup()) {
                return true;
            }
            continue;
        }
        std::size_t start = position_;
        std::size_t end = nextMarkup(start);
        position_ = end;
        std::string_view text(document_.data() + start, end - start);
        bool blank = std::all_of(text.begin(), text.end(), isBlank);
        if (blank && text.size() < 3) {
            continue;
        }
        clearNode(NodeType::Text);
        data_ = decodeEntities(text);
        return true;
    }
    clearNode(NodeType::None);
    return false;
}

// Reads the markup at position_ (which startsMarkup). Returns false when nothing was reported,
// with position_ moved on (to the end of the document for an unfinished construct).
bool XmlPullReader::readMarkup() {
    std::string_view rest(document_.data() + position_, document_.size() - position_);
    if (rest.starts_with("</")) {
        std::size_t close = document_.find('>', position_ + 2);
        if (close == std::string::npos) {
            position_ = document_.size();
            return false;
        }
        clearNode(NodeType::ElementEnd);
        name_ = trimmedRight(std::string_view(document_).substr(position_ + 2, close - position_ - 2));
        position_ = close + 1;
        return true;
    }
    if (rest.starts_with("<!--")) {
        return readDelimited(position_ + 4, "-->", NodeType::Comment);
    }
    if (rest.starts_with("<![CDATA[")) {
        return readDelimited(position_ + 9, "]]>", NodeType::CData);
    }
    if (rest.starts_with("<?")) {
        return readDelimited(position_ + 2, ">", NodeType::Unknown);
    }
    if (rest.starts_with("<!")) {
        return readDeclaration();
    }
    return readElement();
}

bool XmlPullReader::readDelimited(std::size_t bodyStart, std::string_view terminator, NodeType type) {
    std::size_t end = document_.find(terminator, bodyStart);
    if (end == std::string::npos) {
        position_ = document_.size();
        return false;
    }
    clearNode(type);
    data_ = document_.substr(bodyStart, end - bodyStart);
    if (type == NodeType::Unknown && !data_.empty() && data_.back() == '?') {
        data_.pop_back();
    }
    position_ = end + terminator.size();
    return true;
}

// <!DOCTYPE ...> and other declarations; nested <...> (an internal subset) are skipped with them.
bool XmlPullReader::readDeclaration() {
    std::size_t depth = 0;
    for (std::size_t at = position_; at < document_.size(); ++at) {
        if (document_[at] == '<') {
            ++depth;
        } else if (document_[at] == '>' && --depth == 0) {
            clearNode(NodeType::Unknown);
            data_ = document_.substr(position_ + 2, at - position_ - 2);
            position_ = at + 1;
            return true;
        }
    }
    position_ = document_.size();
    return false;
}

bool XmlPullReader::readElement() {
    const std::string& doc = document_;
    const std::size_t size = doc.size();
    std::size_t at = position_ + 1;
    auto endsName = [&](std::size_t i) {
        char c = doc[i];
        return isBlank(c) || c == '>' || c == '<' || (c == '/' && i + 1 < size && doc[i + 1] == '>');
    };
    std::size_t nameStart = at;
    while (at < size && !endsName(at)) {
        ++at;
    }
    std::string name = doc.substr(nameStart, at - nameStart);
    std::vector<std::pair<std::string, std::string>> attributes;
    bool empty = false;
    while (true) {
        while (at < size && isBlank(doc[at])) {
            ++at;
        }
        if (at >= size) {
            // The tag never closes: the document ends here.
            position_ = size;
            return false;
        }
        char c = doc[at];
        if (c == '>') {
            ++at;
            break;
        }
        if (c == '<') {
            break;  // a tag left open in a sloppy page; the next one starts here
        }
        if (c == '/') {
            ++at;
            if (at < size && doc[at] == '>') {
                ++at;
                empty = true;
                break;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            // A quoted text without a name: skip it whole.
            std::size_t close = doc.find(c, at + 1);
            if (close == std::string::npos) {
                position_ = size;
                return false;
            }
            at = close + 1;
            continue;
        }
        std::size_t attributeStart = at;
        while (at < size && !endsName(at) && doc[at] != '=' && doc[at] != '/' && doc[at] != '"' && doc[at] != '\'') {
            ++at;
        }
        if (at == attributeStart) {
            ++at;  // a stray character such as "="
            continue;
        }
        std::string attributeName = doc.substr(attributeStart, at - attributeStart);
        std::size_t afterName = at;
        while (at < size && isBlank(doc[at])) {
            ++at;
        }
        if (at >= size || doc[at] != '=') {
            attributes.emplace_back(std::move(attributeName), std::string());  // <input disabled>
            at = afterName;
            continue;
        }
        ++at;
        while (at < size && isBlank(doc[at])) {
            ++at;
        }
        if (at >= size) {
            position_ = size;
            return false;
        }
        std::string_view value;
        if (doc[at] == '"' || doc[at] == '\'') {
            std::size_t close = doc.find(doc[at], at + 1);
            if (close == std::string::npos) {
                position_ = size;
                return false;
            }
            value = std::string_view(doc).substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            std::size_t valueStart = at;
            while (at < size && !isBlank(doc[at]) && doc[at] != '>' && doc[at] != '<') {
                ++at;
            }
            value = std::string_view(doc).substr(valueStart, at - valueStart);
        }
        attributes.emplace_back(std::move(attributeName), decodeEntities(value));
    }
    clearNode(NodeType::Element);
    name_ = std::move(name);
    attributes_ = std::move(attributes);
    empty_ = empty;
    position_ = at;
    return true;
}

}  // namespace fnd
