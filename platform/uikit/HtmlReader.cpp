#include "HtmlReader.h"

#include "Unicode.h"
#include "WebAddress.h"

#include "Utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace ui {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `needle` first lies whole within [from, to) of `text`, letters matching in any case; npos
// when it does not.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from, std::size_t to = npos) {
    to = std::min(to, text.size());
    if (needle.empty() || from >= to) {
        return npos;
    }
    auto end = text.begin() + static_cast<std::ptrdiff_t>(to);
    auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), end, needle.begin(), needle.end(),
                             [](char a, char b) { return lowerASCII(a) == lowerASCII(b); });
    return found == end ? npos : static_cast<std::size_t>(found - text.begin());
}

// Where the next anchor tag ("<a" and white space) opens at or after `from`; npos when none does.
std::size_t findAnchor(std::string_view html, std::size_t from) {
    while ((from = findIgnoringCase(html, "<a", from)) != npos) {
        if (from + 2 < html.size() && isSpace(html[from + 2])) {
            return from;
        }
        from += 2;
    }
    return npos;
}

// `end` moved back to the first byte of the UTF-8 character it falls inside.
std::size_t characterBoundary(std::string_view text, std::size_t end) {
    for (int back = 0; back < 3 && end > 0 && end < text.size() &&
                       (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++back) {
        --end;
    }
    return end;
}

std::string_view trimmed(std::string_view text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAsciiAlphanumeric(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

std::string lowerASCII(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return lowerASCII(c); });
    return lower;
}

bool isWhiteSpace(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Elements whose content is not shown as text.
bool hidesContent(std::string_view name) {
    constexpr std::array<std::string_view, 5> kHidden{"title", "script", "style", "noscript", "template"};
    return std::find(kHidden.begin(), kHidden.end(), name) != kHidden.end();
}

// Elements that start and end a line of their own.
bool isBlock(std::string_view name) {
    constexpr std::array<std::string_view, 40> kBlocks{
        "address", "article", "aside", "blockquote", "body", "br", "caption", "center", "dd", "details",
        "dialog", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1",
        "h2", "h3", "h4", "h5", "h6", "header", "hr", "html", "legend", "li",
        "main", "nav", "ol", "option", "p", "pre", "section", "table", "tr", "ul"};
    return std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
}

bool isCell(std::string_view name) { return name == "td" || name == "th"; }

// The character a reference at `at` ("&name;" or "&#number;") stands for, and the length of the
// reference; nothing for one not decoded.
std::optional<std::pair<char32_t, std::size_t>> reference(std::string_view html, std::size_t at) {
    constexpr std::size_t kLongest = 10;  // "&#x10FFFF;"
    const std::size_t end = html.substr(at, kLongest + 1).find(';');
    if (end == npos || end < 2) {
        return std::nullopt;
    }
    const std::string_view name = html.substr(at + 1, end - 1);
    const std::size_t length = end + 1;
    if (name.front() != '#') {
        constexpr std::array<std::pair<std::string_view, char32_t>, 6> kNamed{
            {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}}};
        for (const auto& [named, character] : kNamed) {
            if (name == named) {
                return std::pair{character, length};
            }
        }
        return std::nullopt;
    }
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return std::nullopt;
    }
    char32_t value = 0;
    for (char c : digits) {
        const char lower = lowerASCII(c);
        const int digit = c >= '0' && c <= '9' ? c - '0' : hex && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        value = fnd::Utf8::kReplacementCharacter;
    }
    return std::pair{value, length};
}

// The lines of text() as they are built.
class TextLines {
public:
    explicit TextLines(HtmlReader::Text& text) : text_(text) {}

    bool full() const { return text_.cut; }
    void space() { space_ = true; }
    // Appends a character as printable() leaves it.
    void put(char32_t c) {
        if (isWhiteSpace(c) || c == 0xA0) {
            space_ = true;
            return;
        }
        if (isControl(c) || cut_) {
            return;
        }
        const std::string bytes = Unicode::encode(c);
        const std::size_t room = HtmlReader::kTextLineBytes - kEllipsis.size();
        const std::size_t spacing = space_ && !line_.empty() ? 1 : 0;
        if (line_.size() + spacing + bytes.size() > room) {
            cut_ = true;
            return;
        }
        line_.append(spacing, ' ');
        line_ += bytes;
        space_ = false;
    }
    void endLine() {
        if (!line_.empty()) {
            if (text_.lines.size() == HtmlReader::kMaxTextLines) {
                text_.cut = true;
            } else {
                text_.lines.push_back(cut_ ? line_ + std::string(kEllipsis) : line_);
            }
        }
        line_.clear();
        space_ = false;
        cut_ = false;
    }

private:
    static constexpr std::string_view kEllipsis = "…";
    HtmlReader::Text& text_;
    std::string line_;
    bool space_ = false;
    bool cut_ = false;
};

}  // namespace

std::string HtmlReader::title(std::string_view html) {
    auto open = findIgnoringCase(html, "<title", 0);
    auto start = open == npos ? npos : html.find('>', open);
    auto close = start == npos ? npos : findIgnoringCase(html, "</title>", start);
    if (close == npos) {
        return {};
    }
    return std::string(trimmed(html.substr(start + 1, close - start - 1)));
}

// One pass: each anchor's tag, then its text up to the next anchor's opening, which the next turn
// starts from. The search for "</a>" stays inside the text, so no byte is looked at more than a few
// times however many anchors are left unclosed.
std::vector<HtmlReader::Link> HtmlReader::links(std::string_view html, std::string_view pageURL) {
    std::vector<Link> result;
    std::size_t at = findAnchor(html, 0);
    while (at != npos && result.size() < kMaxLinks) {
        auto tagEnd = html.find('>', at);
        if (tagEnd == npos) {
            break;
        }
        auto next = findAnchor(html, tagEnd + 1);
        auto textStart = tagEnd + 1;
        auto textEnd = std::min({next, html.size(), characterBoundary(html, textStart + kLinkTextBytes)});
        if (auto close = findIgnoringCase(html, "</a>", textStart, textEnd); close != npos) {
            textEnd = close;
        }
        std::string href = attribute(html.substr(at, tagEnd - at), "href");
        if (!href.empty()) {
            result.push_back({plainText(html.substr(textStart, textEnd - textStart)), WebAddress::resolve(href, pageURL)});
        }
        at = next;
    }
    return result;
}

std::string HtmlReader::attribute(std::string_view tag, std::string_view name) {
    if (name.empty() || std::any_of(name.begin(), name.end(), isSpace)) {
        return {};
    }
    std::size_t at = 0;
    while ((at = findIgnoringCase(tag, name, at)) != npos) {
        bool startsWord = at > 0 && isSpace(tag[at - 1]);
        std::size_t cursor = at + name.size();
        while (cursor < tag.size() && isSpace(tag[cursor])) {
            ++cursor;
        }
        if (!startsWord || cursor >= tag.size() || tag[cursor] != '=') {
            at += name.size();
            continue;
        }
        ++cursor;
        while (cursor < tag.size() && isSpace(tag[cursor])) {
            ++cursor;
        }
        if (cursor < tag.size() && (tag[cursor] == '"' || tag[cursor] == '\'')) {
            auto end = tag.find(tag[cursor], cursor + 1);
            return std::string(tag.substr(cursor + 1, end == npos ? npos : end - cursor - 1));
        }
        auto end = tag.find_first_of(" \t\r\n>", cursor);
        return std::string(tag.substr(cursor, end == npos ? npos : end - cursor));
    }
    return {};
}

std::string HtmlReader::plainText(std::string_view html) {
    std::string out;
    bool inTag = false;
    bool space = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            if (isSpace(c)) {
                space = true;
            } else {
                if (space && !out.empty()) {
                    out += ' ';
                }
                space = false;
                out += c;
            }
        }
    }
    return out;
}

// One pass: a tag's name is read where it opens, and the content of an element that hides it is
// passed over to its closing tag, so no byte is looked at more than a few times.
HtmlReader::Text HtmlReader::text(std::string_view html) {
    Text text;
    TextLines lines(text);
    std::size_t at = 0;
    while (at < html.size() && !lines.full()) {
        const char c = html[at];
        if (c == '&') {
            if (const auto decoded = reference(html, at)) {
                lines.put(decoded->first);
                at += decoded->second;
            } else {
                lines.put('&');
                ++at;
            }
            continue;
        }
        if (c != '<') {
            lines.put(fnd::Utf8::next(html, at));
            continue;
        }
        if (html.substr(at, 4) == "<!--") {
            const std::size_t end = html.find("-->", at + 4);
            at = end == npos ? html.size() : end + 3;
            continue;
        }
        std::size_t nameStart = at + 1;
        const bool closing = nameStart < html.size() && html[nameStart] == '/';
        nameStart += closing ? 1 : 0;
        std::size_t nameEnd = nameStart;
        if (nameEnd < html.size() && isAsciiLetter(html[nameEnd])) {
            while (nameEnd < html.size() && isAsciiAlphanumeric(html[nameEnd])) {
                ++nameEnd;
            }
        }
        const bool declaration = nameStart < html.size() && (html[nameStart] == '!' || html[nameStart] == '?');
        if (nameEnd == nameStart && !closing && !declaration) {
            lines.put('<');  // no tag: a "<" of the text
            ++at;
            continue;
        }
        const std::size_t tagEnd = html.find('>', nameEnd);
        if (tagEnd == npos) {
            break;
        }
        at = tagEnd + 1;
        const std::string name = lowerASCII(html.substr(nameStart, nameEnd - nameStart));
        if (!closing && hidesContent(name)) {
            const std::size_t close = findIgnoringCase(html, "</" + name, at);
            const std::size_t closeEnd = close == npos ? npos : html.find('>', close);
            at = closeEnd == npos ? html.size() : closeEnd + 1;
        } else if (isBlock(name)) {
            lines.endLine();
        } else if (isCell(name)) {
            lines.space();
        }
    }
    lines.endLine();
    return text;
}

std::string HtmlReader::printable(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = fnd::Utf8::next(text, at);
        if (isWhiteSpace(c)) {
            out += ' ';
        } else if (!isControl(c)) {
            out += Unicode::encode(c);
        }
    }
    return out;
}

}  // namespace ui
