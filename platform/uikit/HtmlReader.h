#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What a web view shows of a page without an HTML engine, read from the page's text: its title, its
// links, the plain text of a stretch of it and the text a person reads on it. Tags are found by their
// ASCII delimiters, names match in any case. Every reader takes time linear in the text it is given
// (times the length of an attribute's name). Title, links and plain text are stretches of that text
// with white space and tags taken out, nothing decoded, so valid UTF-8 gives valid UTF-8; the page's
// text is decoded and printable (see text()).
class HtmlReader {
public:
    struct Link {
        std::string text;
        std::string url;
    };

    // A page yields at most this many links: the first ones.
    static constexpr std::size_t kMaxLinks = 256;
    // A link's text is read from at most this many bytes after its tag (cut before a character
    // that does not fit whole).
    static constexpr std::size_t kLinkTextBytes = 2048;
    // The page's text is read up to this many lines, each of at most this many bytes.
    static constexpr std::size_t kMaxTextLines = 64;
    static constexpr std::size_t kTextLineBytes = 512;

    struct Text {
        std::vector<std::string> lines;
        bool cut = false;  // the page shows more lines than kMaxTextLines
    };

    // The text between "<title ...>" and "</title>", without the white space around it; "" when
    // either is missing.
    static std::string title(std::string_view html);

    // The links of "<a ...>" tags with a non-empty "href", in page order, their addresses made
    // absolute against `pageURL` (WebAddress::resolve). A link's text is the plain text after its tag
    // up to "</a>", the next "<a ...>" tag or kLinkTextBytes, whichever comes first.
    static std::vector<Link> links(std::string_view html, std::string_view pageURL);

    // The value of the attribute `name` inside the tag text `tag` (quoted with " or ', or up to
    // white space or '>'); "" when it is missing, and for a name that is empty or holds white space.
    static std::string attribute(std::string_view tag, std::string_view name);

    // `html` with its tags removed and each run of white space made one space; no space at either
    // end.
    static std::string plainText(std::string_view html);

    // The text the page shows, in page order, one line per block: a paragraph, heading, list item,
    // table row, division... and a line break each end a line; table cells are set apart by a space.
    // Left out: tags, comments, declarations, and what the title (shown apart), script, style,
    // noscript and template elements hold (to the end of the page when they are not closed); a tag
    // left open ends the reading. Character references "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
    // "&nbsp;" and numeric ones ("&#NNN;", "&#xHH;") are decoded, others kept as written. Each line is
    // printable() with its runs of white space made one space, none at either end; empty lines are
    // left out. The reading stops at kMaxTextLines lines (`cut` says whether more would follow); a
    // longer line is cut at a character's start and ends with "…", within kTextLineBytes bytes.
    static Text text(std::string_view html);

    // `text` as a terminal may print it: each white space control character (tab, line feed, vertical
    // tab, form feed, carriage return) a space, the other control characters (U+0000 to U+001F, U+007F
    // to U+009F) dropped, each byte of damaged UTF-8 replaced by U+FFFD (so the result is valid UTF-8,
    // at most three times as long).
    static std::string printable(std::string_view text);
};

}  // namespace ui
