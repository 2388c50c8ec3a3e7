#pragma once

#include <optional>
#include <string_view>

// Where a portal page sends the browser on: the address of its meta refresh or of the script that
// sets window.location.href. Each reader gives what the regular expression beside it gives as its
// group 1 (an ASCII letter matching itself in either case and no other character, not even one
// that Unicode folds to it such as U+017F to "s"; "." any character but a line feed, on a UTF-8
// page a whole character; "\s" the six ASCII blanks), in time linear in the page, whatever the
// page holds. The address is a part of `page`.
class PortalRedirect {
public:
    // <meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+?url=(.+?)\s*"
    // The address after the first "url=" of the content's line that has an address after it.
    static std::optional<std::string_view> metaRefreshFirstUrl(std::string_view page);
    // <meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+url=(.+?)\s*"
    // The address after the last "url=" of the content's line that has an address after it.
    static std::optional<std::string_view> metaRefreshLastUrl(std::string_view page);
    // [.\n]*<script[\s\S]*>\S*\s*window.location.href\s*=\s*"(.+?)";\s*\S*</script>
    // The address of the assignment that follows the last ">" of the page (after the first
    // "<script") from which the whole pattern can go on.
    static std::optional<std::string_view> scriptLocation(std::string_view page);
};
