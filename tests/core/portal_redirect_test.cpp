#include "PortalRedirect.h"

#include "HostilePages.h"
#include "URLRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using lab::HostilePages;

struct Addresses {
    std::optional<std::string> first;   // metaRefreshFirstUrl
    std::optional<std::string> last;    // metaRefreshLastUrl
    std::optional<std::string> script;  // scriptLocation
};

struct Case {
    const char* name;
    std::string page;
    Addresses expected;
};

std::optional<std::string> text(std::optional<std::string_view> address) {
    return address ? std::optional<std::string>(*address) : std::nullopt;
}

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(PortalRedirect::metaRefreshFirstUrl(c.page)), c.expected.first);
        EXPECT_EQ(text(PortalRedirect::metaRefreshLastUrl(c.page)), c.expected.last);
        EXPECT_EQ(text(PortalRedirect::scriptLocation(c.page)), c.expected.script);
    }
}

const std::nullopt_t none = std::nullopt;

TEST(PortalRedirectTest, ReadsTheAddressesAsThePatternsDo) {
    check({
        {"meta refresh", R"(<meta http-equiv="refresh" content="0;url=http://gw/a?b=1">)",
         {"http://gw/a?b=1", "http://gw/a?b=1", none}},
        {"capitals and blanks", "<META\tHTTP-EQUIV = \" Refresh \" CONTENT = \"5; URL=http://gw/x  \">",
         {"http://gw/x", "http://gw/x", none}},
        {"two addresses on the line", R"(<meta http-equiv="refresh" content="0;url=http://a/?url=http://b/">)",
         {"http://a/?url=http://b/", "http://b/", none}},
        {"the content's quote may come on a later line",
         "<meta http-equiv=\"refresh\" content=\"0;url=http://gw/y \n \"><p>", {"http://gw/y", "http://gw/y", none}},
        {"the address does not cross a line end",
         "<meta http-equiv=\"refresh\" content=\"0;url=http://gw/\nz\">", {none, none, none}},
        {"a later content on a new line", "<meta http-equiv=\"refresh\" content=\"0;url\n<meta http-equiv=\"refresh\" content=\"1;url=/n\">",
         {"/n", "/n", none}},
        {"nothing before url=", R"(<meta http-equiv="refresh" content="url=http://gw/">)", {none, none, none}},
        {"a quote is part of an address", R"(<meta http-equiv="refresh" content="0;url="">)", {"\"", "\"", none}},
        {"http-equiv must come first", R"(<meta content="0;url=/c" http-equiv="refresh">)", {none, none, none}},
        {"script", R"(<script type="text/javascript">window.location.href = "http://gw/js";</script>)",
         {none, none, "http://gw/js"}},
        {"script over lines", "<html>\n<SCRIPT>\n  WINDOW.LOCATION.HREF=\"http://s/\";\n</SCRIPT>\n</html>",
         {none, none, "http://s/"}},
        {"script: the assignment after the last possible >",
         "<script>window.location.href=\"/first\";</script><p>x</p>\n<b>window.location.href=\"/second\";</script>",
         {none, none, "/second"}},
        {"script: the address runs to the `\";` that the closing tag follows",
         "<script>window.location.href=\"/a\"; x \";</script>", {none, none, "/a\"; x "}},
        {"script: any one character between the words",
         "<script>window\xC3\xA9location-href=\"/utf\";</script>", {none, none, "/utf"}},
        {"script: no closing tag", "<script>window.location.href=\"/open\";", {none, none, none}},
        {"script: the closing tag must follow without a break",
         "<script>window.location.href=\"/gap\"; x </script>", {none, none, none}},
        {"script: no <script before", "<p>window.location.href=\"/p\";</script>", {none, none, none}},
        {"both", "<script>window.location.href=\"/s\";</script><meta http-equiv=\"refresh\" content=\"0;url=/m\">",
         {"/m", "/m", "/s"}},
        {"nothing", "<html><body>welcome</body></html>", {none, none, none}},
        // A letter is matched by itself in either case only: U+017F (long s), which Unicode folds to
        // "s", is no "s".
        {"no letter but itself", "<meta http-equiv=\"refre\xC5\xBFh\" content=\"0;url=/m\">"
                                 "<\xC5\xBF" "cript>window.location.href=\"/s\";</script>",
         {none, none, none}},
    });
}

// Pages of a mebibyte (the most a page may hold) that make a reader which starts over at each
// opening run through the rest of the page again and again: each is read in one pass, and the
// redirect that follows the hostile part is still found.
TEST(PortalRedirectTest, HostilePagesOfAMebibyteAreReadInOnePass) {
    constexpr std::size_t kSize = fnd::URLRequest::kDefaultMaximumBodyLength;
    const std::string meta = R"(<meta http-equiv="refresh" content=")";
    const std::string realMeta = "\n" + meta + "0;url=http://gw/next\">";
    const std::string realScript = "<script>window.location.href=\"http://gw/js\";</script>";
    check({
        {"meta openings on one line", HostilePages::repeated(meta, kSize, realMeta),
         {"http://gw/next", "http://gw/next", none}},
        {"meta openings on lines of their own", HostilePages::repeated(meta + "\n", kSize, realMeta),
         {"http://gw/next", "http://gw/next", none}},
        {"url= without a quote after it", meta + HostilePages::repeated("url=", kSize, realMeta),
         {"http://gw/next", "http://gw/next", none}},
        {"blanks without a quote after them", meta + "0;url=a" + HostilePages::repeated(" ", kSize, "b" + realMeta),
         {"http://gw/next", "http://gw/next", none}},
        {"script openings", HostilePages::repeated("<script>", kSize, realScript), {none, none, "http://gw/js"}},
        {"greater-than signs", "<script>" + HostilePages::repeated(">", kSize, realScript), {none, none, "http://gw/js"}},
        {"assignments without an address", "<script>" + HostilePages::repeated("window.location.href=\"", kSize, realScript),
         {none, none, "http://gw/js"}},
        {"address ends without a closing tag",
         "<script>window.location.href=\"a" + HostilePages::repeated("\";", kSize, "\n" + realScript),
         {none, none, "http://gw/js"}},
        {"closing tags without an assignment", HostilePages::repeated("<script></script>", kSize), {none, none, none}},
    });
}

}  // namespace
