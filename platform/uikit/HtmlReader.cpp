#include "HtmlReader.h"

#include "WebAddress.h"

#include <algorithm>
#include <cctype>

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

}  // namespace ui
