#include "WisprPatterns.h"

namespace {

constexpr unsigned kOptions = fnd::Regex::IgnoreCase;

}  // namespace

const fnd::Regex& WisprPatterns::metaRefresh() {
    static const fnd::Regex pattern(
        R"(<meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+url=(.+?)\s*")", kOptions);
    return pattern;
}

const fnd::Regex& WisprPatterns::wisprBlock() {
    static const fnd::Regex pattern(R"(<\?xml\s+[\s\S]+?</WISPAccessGatewayParam>)", kOptions);
    return pattern;
}

const fnd::Regex& WisprPatterns::scriptRedirect() {
    // The first bracket holds a full stop and a real line feed.
    static const fnd::Regex pattern(
        "[.\n]*<script[\\s\\S]*>\\S*\\s*window.location.href\\s*=\\s*\"(.+?)\";\\s*\\S*</script>", kOptions);
    return pattern;
}
