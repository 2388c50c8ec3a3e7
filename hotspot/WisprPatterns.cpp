#include "WisprPatterns.h"

#include "AsciiText.h"
#include "PortalRedirect.h"

std::optional<std::string_view> WisprPatterns::wisprBlock(std::string_view page) {
    constexpr std::size_t npos = std::string_view::npos;
    constexpr std::string_view kDeclaration = "<?xml";
    constexpr std::string_view kClosing = "</WISPAccessGatewayParam>";
    using fnd::AsciiText;
    // Only the first declaration followed by a blank can start the block: a later one has no more
    // closing tags after it than that one.
    auto blankAfter = [&](std::size_t at) {
        const std::size_t after = at + kDeclaration.size();
        return after < page.size() && AsciiText::isSpace(page[after]);
    };
    std::size_t start = AsciiText::findWord(page, kDeclaration);
    while (start != npos && !blankAfter(start)) start = AsciiText::findWord(page, kDeclaration, start + 1);
    if (start == npos) return std::nullopt;
    // `\s+[\s\S]+?`: the closing tag starts a byte or more after the blanks, or, when there are two
    // blanks or more, right after them (the last blank then counts as that byte).
    const std::size_t blanksEnd = AsciiText::spacesEnd(page, start + kDeclaration.size());
    std::size_t closing = AsciiText::findWord(page, kClosing, blanksEnd + 1);
    const bool twoBlanks = blanksEnd - start - kDeclaration.size() >= 2;
    if (closing == npos && twoBlanks && AsciiText::hasWordAt(page, blanksEnd, kClosing)) closing = blanksEnd;
    if (closing == npos) return std::nullopt;
    return page.substr(start, closing + kClosing.size() - start);
}

std::optional<std::string_view> WisprPatterns::metaRefresh(std::string_view page) {
    return PortalRedirect::metaRefreshLastUrl(page);
}

std::optional<std::string_view> WisprPatterns::scriptRedirect(std::string_view page) {
    return PortalRedirect::scriptLocation(page);
}
