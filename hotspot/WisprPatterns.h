#pragma once

#include <optional>
#include <string_view>

// How the hotspot login reads gateway pages: where a page's WISPr block is, and where a page
// without one sends the browser on. Each gives what the regular expression beside it gives (an
// ASCII letter matching itself in either case and no other character, not even one that Unicode
// folds to it such as U+017F to "s"; "\s" the six ASCII blanks), in one pass over the page
// whatever it holds; the answer is a part of `page`.
class WisprPatterns {
public:
    // <\?xml\s+[\s\S]+?</WISPAccessGatewayParam>
    // From the first "<?xml" followed by a blank through the first "</WISPAccessGatewayParam>"
    // after it (at least one byte after the blanks, or the last of two blanks or more, before it).
    static std::optional<std::string_view> wisprBlock(std::string_view page);
    // <meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+url=(.+?)\s*"
    // The address after the last "url=" of the content's line (PortalRedirect::metaRefreshLastUrl).
    static std::optional<std::string_view> metaRefresh(std::string_view page);
    // [.\n]*<script[\s\S]*>\S*\s*window.location.href\s*=\s*"(.+?)";\s*\S*</script>
    // The address a script sets (PortalRedirect::scriptLocation).
    static std::optional<std::string_view> scriptRedirect(std::string_view page);
};
