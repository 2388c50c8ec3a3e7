#include "PortalRedirect.h"

#include "AsciiText.h"
#include "Utf8.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace {

using fnd::AsciiText;
constexpr std::size_t npos = std::string_view::npos;

// ---- Meta refresh ----

// Where `<meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*"` starting at `at` ends, or
// npos. Every blank run is followed by a fixed word, so there is one way to read it.
std::size_t metaRefreshOpeningEnd(std::string_view page, std::size_t at) {
    static constexpr std::string_view kWords[] = {"<meta",    "http-equiv", "=", "\"", "refresh",
                                                  "\"", "content", "=",   "\""};
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        if (i > 0) {
            const std::size_t next = AsciiText::spacesEnd(page, at);
            if (i == 1 && next == at) return npos;  // "<meta" needs a blank after it
            at = next;
        }
        if (!AsciiText::hasWordAt(page, at, kWords[i])) return npos;
        at += kWords[i].size();
    }
    return at;
}

// Whether `(.+?)\s*"` can end its address at `end`: a double quote follows after blanks (line
// feeds included).
bool quoteFollows(std::string_view page, std::size_t end) {
    const std::size_t quote = AsciiText::spacesEnd(page, end);
    return quote < page.size() && page[quote] == '"';
}

// Which "url=" of a content gives the address: `.+?url=` takes the first, `.+url=` the last.
enum class UrlChoice { First, Last };

// `.+url=(.+?)\s*"` (or `.+?url=...`) over the content that starts at `start`, whose line (what
// "." may cover) ends at `lineEnd`. An address running from after "url=" at u to `end` needs
// u > start, u + 4 <= lineEnd, end > u + 4, end <= lineEnd and a quote after `end`.
std::optional<std::string_view> urlInContent(std::string_view page, std::size_t start, std::size_t lineEnd,
                                             UrlChoice choice) {
    constexpr std::string_view kUrl = "url=";
    const std::size_t earliestEnd = start + 1 + kUrl.size() + 1;
    if (lineEnd < earliestEnd) return std::nullopt;
    // The last place an address can end: a quote follows it, found going back from the line end
    // (a blank has the answer of the byte after it).
    bool quoted = quoteFollows(page, lineEnd);
    std::size_t lastEnd = lineEnd;
    while (!quoted && lastEnd > earliestEnd) {
        --lastEnd;
        if (!AsciiText::isSpace(page[lastEnd])) quoted = page[lastEnd] == '"';
    }
    if (!quoted) return std::nullopt;
    // The "url=" whose address can reach that far: the last one, or the first one on the line.
    const std::size_t latestUrl = lastEnd - kUrl.size() - 1;
    std::size_t url = npos;
    if (choice == UrlChoice::Last) {
        for (std::size_t at = latestUrl + 1; at-- > start + 1;) {
            if (AsciiText::hasWordAt(page, at, kUrl)) {
                url = at;
                break;
            }
        }
    } else {
        url = AsciiText::findWord(page.substr(0, lineEnd), kUrl, start + 1);
        if (url != npos && url > latestUrl) url = npos;
    }
    if (url == npos) return std::nullopt;
    // The address ends at the first place after it that a quote follows (at the latest lastEnd).
    const std::size_t first = url + kUrl.size();
    std::size_t end = first + 1;
    while (!quoteFollows(page, end)) {
        end = AsciiText::isSpace(page[end]) ? AsciiText::spacesEnd(page, end) + 1 : end + 1;
    }
    return page.substr(first, end - first);
}

// The first content with an address, read by `choice`. A content whose line has no address rules
// out every later content that starts on that line: it could only use the same "url=" and quotes,
// or fewer.
std::optional<std::string_view> metaRefreshUrl(std::string_view page, UrlChoice choice) {
    std::size_t ruledOut = 0;
    constexpr std::string_view kOpening = "<meta";
    for (std::size_t at = AsciiText::findWord(page, kOpening); at != npos;
         at = AsciiText::findWord(page, kOpening, at + 1)) {
        const std::size_t start = metaRefreshOpeningEnd(page, at);
        if (start == npos || start <= ruledOut) continue;
        const std::size_t lineEnd = std::min(page.find('\n', start), page.size());
        if (auto url = urlInContent(page, start, lineEnd, choice)) return url;
        ruledOut = lineEnd;
    }
    return std::nullopt;
}

// ---- Script ----

// The first place at or after `from` that `matches`, for questions whose `from` never goes back:
// each byte is looked at once over all of them.
template <class Predicate>
class ForwardFind {
public:
    ForwardFind(std::string_view text, Predicate matches) : text_(text), matches_(matches) {}

    std::size_t operator()(std::size_t from) {
        if (found_ != npos && found_ >= from) return found_;
        if (found_ == npos && searched_ > from) return npos;
        std::size_t at = std::max(from, searched_);
        while (at < text_.size() && !matches_(text_, at)) ++at;
        searched_ = at;
        found_ = at < text_.size() ? at : npos;
        return found_;
    }

private:
    std::string_view text_;
    Predicate matches_;
    std::size_t searched_ = 0;
    std::size_t found_ = npos;
};

template <class Predicate>
ForwardFind<Predicate> forwardFind(std::string_view text, Predicate matches) {
    return ForwardFind<Predicate>(text, matches);
}

// The end of the character at `at`: one byte, or a whole UTF-8 sequence when the page is UTF-8
// (as the regular expression reads such a page).
std::size_t characterEnd(std::string_view page, std::size_t at, bool utf8) {
    if (!utf8) return at + 1;
    const auto lead = static_cast<unsigned char>(page[at]);
    if (lead < 0x80) return at + 1;
    if (lead < 0xE0) return at + 2;
    if (lead < 0xF0) return at + 3;
    return at + 4;
}

// `window.location.href\s*=\s*"` at `at`: where the address starts after its quote, or npos.
std::size_t assignmentStart(std::string_view page, std::size_t at, bool utf8) {
    static constexpr std::string_view kWords[] = {"window", "location", "href"};
    for (std::size_t i = 0; i < std::size(kWords); ++i) {
        if (i > 0) {
            if (at >= page.size() || page[at] == '\n') return npos;
            at = characterEnd(page, at, utf8);
        }
        if (!AsciiText::hasWordAt(page, at, kWords[i])) return npos;
        at += kWords[i].size();
    }
    at = AsciiText::spacesEnd(page, at);
    if (at >= page.size() || page[at] != '=') return npos;
    at = AsciiText::spacesEnd(page, at + 1);
    if (at >= page.size() || page[at] != '"') return npos;
    return at + 1;
}

struct Assignment {
    std::size_t at;         // where "window" starts
    std::size_t addressStart;
    std::size_t addressEnd;  // the '"' of the `";` that ends it
};

// Every `window.location.href\s*=\s*"(.+?)";\s*\S*</script>` of the page, in order, with the
// address the lazy group takes: up to the first `";` on its line that `\s*\S*</script>` can follow
// (blanks, then a run of non-blanks holding "</script>").
std::vector<Assignment> assignments(std::string_view page) {
    const bool utf8 = fnd::Utf8::isValid(page);
    auto nextLineFeed = forwardFind(page, [](std::string_view text, std::size_t at) { return text[at] == '\n'; });
    auto nextBlank =
        forwardFind(page, [](std::string_view text, std::size_t at) { return AsciiText::isSpace(text[at]); });
    auto nextCloser = forwardFind(page, [](std::string_view text, std::size_t at) {
        return text[at] == '<' && AsciiText::hasWordAt(text, at, "</script>");
    });
    auto nextEnd = forwardFind(page, [&](std::string_view text, std::size_t at) {
        if (text[at] != '"' || at + 1 >= text.size() || text[at + 1] != ';') return false;
        const std::size_t run = AsciiText::spacesEnd(text, at + 2);
        if (run >= text.size()) return false;
        const std::size_t closer = nextCloser(run);
        return closer != npos && closer < nextBlank(run);
    });
    std::vector<Assignment> found;
    constexpr std::string_view kWindow = "window";
    for (std::size_t at = AsciiText::findWord(page, kWindow); at != npos;
         at = AsciiText::findWord(page, kWindow, at + 1)) {
        const std::size_t start = assignmentStart(page, at, utf8);
        if (start == npos || start >= page.size()) continue;
        const std::size_t end = nextEnd(start + 1);
        if (end == npos) break;  // no later assignment finds an end either
        const std::size_t lineFeed = nextLineFeed(start);
        if (lineFeed != npos && lineFeed < end) continue;
        found.push_back({at, start, end});
    }
    return found;
}

}  // namespace

std::optional<std::string_view> PortalRedirect::metaRefreshFirstUrl(std::string_view page) {
    return metaRefreshUrl(page, UrlChoice::First);
}

std::optional<std::string_view> PortalRedirect::metaRefreshLastUrl(std::string_view page) {
    return metaRefreshUrl(page, UrlChoice::Last);
}

std::optional<std::string_view> PortalRedirect::scriptLocation(std::string_view page) {
    // `<script[\s\S]*>` takes the last ">" after the first "<script" from which the rest can go
    // on: `\S*\s*` then reaches "window" either after the blanks that end the ">"'s run of
    // non-blanks (tried first) or inside that run, the later the better.
    constexpr std::string_view kOpening = "<script";
    const std::size_t script = AsciiText::findWord(page, kOpening);
    if (script == npos) return std::nullopt;
    const std::size_t lowest = script + kOpening.size();
    const std::vector<Assignment> found = assignments(page);
    if (found.empty()) return std::nullopt;

    const Assignment* chosen = nullptr;
    auto next = found.begin();
    for (std::size_t runStart = AsciiText::spacesEnd(page, 0); runStart < page.size();) {
        const std::size_t runEnd = AsciiText::nonSpacesEnd(page, runStart);
        const std::size_t following = AsciiText::spacesEnd(page, runEnd);
        const Assignment* inside = nullptr;
        while (next != found.end() && next->at < runEnd) {
            if (next->at >= runStart) inside = &*next;
            ++next;
        }
        const Assignment* after = next != found.end() && next->at == following ? &*next : nullptr;
        // The last ">" of the run before the assignment it would lead to.
        const std::size_t limit = after != nullptr ? runEnd : inside != nullptr ? inside->at : runStart;
        for (std::size_t at = limit; at-- > std::max(runStart, lowest);) {
            if (page[at] == '>') {
                chosen = after != nullptr ? after : inside;
                break;
            }
        }
        runStart = following;
    }
    if (chosen == nullptr) return std::nullopt;
    return page.substr(chosen->addressStart, chosen->addressEnd - chosen->addressStart);
}
