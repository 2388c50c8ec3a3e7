#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What a web view shows of a page without an HTML engine, read from the page's text: its title, its
// links and the plain text of a stretch of it. Tags are found by their ASCII delimiters, names match
// in any case, nothing is decoded. Every reader takes time linear in the text it is given (times
// the length of an attribute's name); the texts it returns are stretches of that text with white
// space and tags taken out, so valid UTF-8 gives valid UTF-8.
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
};

}  // namespace ui
