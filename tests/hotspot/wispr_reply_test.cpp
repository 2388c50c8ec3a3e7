/*
 * Tests how a captive-portal page is cut down to its WISPr XML block and how that block is read
 * into a WisprReply. readPage copies the page, lets VelantraWifi::GetWisprDataFromData cut the
 * block in place, and parses the result, so most tests check cutting and parsing together. Other
 * tests call the WisprPatterns helpers or the WisprReply constructor directly to check one step
 * alone. The cases cover each markup style of the gateway page builder, the success rule over
 * message type and response code, and the exact bounds of the cut. They also cover pages as long
 * as a request's largest body, number parsing and text that is not XML.
 */
#include "URLRequest.h"
#include "VelantraWifi.h"
#include "WisprPatterns.h"
#include "WisprReply.h"

#include "HostilePages.h"
#include "HotspotGatewayPages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Pages = lab::HotspotGatewayPages;
using Style = lab::HotspotGatewayPages::Style;

// Works on a copy because GetWisprDataFromData rewrites its argument; when no block is found the
// string comes back whole and WisprReply parses the full page.
WisprReply readPage(const std::string& page) {
    std::string block = page;
    VelantraWifi::GetWisprDataFromData(block);
    return WisprReply(block);
}

// Every Style the page builder offers must decode to the same values, with the '&' in the URL's
// query intact; secondUrl is expected to be the login URL with '?abort=1' appended even though
// that URL already has a query.
TEST(WisprReply, RedirectPagesOfEveryStyleGiveTheLoginAddress) {
    const std::string loginUrl = "http://127.0.0.1:8080/wispr/login?zone=a&lang=zh";
    for (Style style : {Style::Usual, Style::LowerCase, Style::UpperCase, Style::CData, Style::Entities}) {
        // Traces the style as a number so a failing expectation names the style it came from.
        SCOPED_TRACE(static_cast<int>(style));
        const WisprReply reply = readPage(Pages::redirect(loginUrl, style));
        EXPECT_EQ(reply.kind, WisprReply::Redirect);
        EXPECT_EQ(reply.messageType, 100);
        EXPECT_EQ(reply.responseCode, 0);
        EXPECT_EQ(reply.accessLocation, 12);
        EXPECT_EQ(reply.url, loginUrl);
        // A redirect yields a login address and no logoff address; the next test expects the
        // reverse for an authentication reply.
        EXPECT_EQ(reply.loginUrl(), loginUrl);
        EXPECT_EQ(reply.logoffUrl(), "");
        EXPECT_EQ(reply.secondUrl, loginUrl + "?abort=1");
        EXPECT_EQ(reply.message, "Velantra Lab");
        EXPECT_EQ(reply.accessProcedure, "1.0");
        EXPECT_TRUE(reply.isSuccess());
    }
}

TEST(WisprReply, AuthenticationRepliesOfEveryStyleGiveTheLogoffAddress) {
    const std::string logoffUrl = "http://127.0.0.1:8080/wispr/logoff?session=1&x=2";
    for (Style style : {Style::Usual, Style::LowerCase, Style::UpperCase, Style::CData, Style::Entities}) {
        SCOPED_TRACE(static_cast<int>(style));
        // The reply is built with response code 50, which the expectations below read back
        // together with type 120 and kind AuthenticationReply.
        const WisprReply reply = readPage(Pages::authenticationReply(50, logoffUrl, style));
        EXPECT_EQ(reply.kind, WisprReply::AuthenticationReply);
        EXPECT_EQ(reply.messageType, 120);
        EXPECT_EQ(reply.responseCode, 50);
        EXPECT_EQ(reply.logoffUrl(), logoffUrl);
        EXPECT_EQ(reply.loginUrl(), "");
        EXPECT_TRUE(reply.isSuccess());
    }
}

// The patterns' letters match themselves in either case and no other character: not U+017F (long
// s), which Unicode folds to "s", nor U+0131 (dotless i) for "I".
TEST(WisprReply, PatternLettersMatchOnlyThemselvesInEitherCase) {
    // An upper-case opening tag with a lower-case closing tag must come back whole, so letter case
    // is ignored on both tags.
    const std::string block = "<?xml v=\"1\"?><WISPAccessGatewayParam/></wispaccessgatewayparam>";
    EXPECT_EQ(WisprPatterns::wisprBlock(block).value_or("none"), block);
    // Each negative case swaps one letter of a pattern for the multibyte character named above; a
    // match that folded Unicode would accept it, so these must find nothing.
    EXPECT_FALSE(WisprPatterns::wisprBlock("<?xml v=\"1\"?></WI\xC5\xBFPAccessGatewayParam>"));
    EXPECT_FALSE(WisprPatterns::wisprBlock("<?xml v=\"1\"?></W\xC4\xB1SPAccessGatewayParam>"));
    // metaRefresh and scriptRedirect return just the target, here '/m' and '/s' taken from
    // upper-case markup.
    EXPECT_EQ(WisprPatterns::metaRefresh(R"(<META HTTP-EQUIV="REFRESH" CONTENT="0;URL=/m">)").value_or("none"), "/m");
    EXPECT_FALSE(WisprPatterns::metaRefresh("<meta http-equiv=\"refre\xC5\xBFh\" content=\"0;url=/m\">"));
    EXPECT_EQ(WisprPatterns::scriptRedirect(R"(<SCRIPT>window.location.href="/s";</SCRIPT>)").value_or("none"), "/s");
    EXPECT_FALSE(WisprPatterns::scriptRedirect("<\xC5\xBF" "cript>window.location.href=\"/s\";</script>"));
}

TEST(WisprReply, SuccessDependsOnMessageTypeAndCode) {
    struct Case {
        int messageType;
        int responseCode;
        bool success;
    };
    // Among these cases, type 0 fails with any code; type 120 succeeds with code 50 but not 100 or
    // 0; type 130 succeeds with 150 but not 151; types 100, 140 and 150 succeed with the codes
    // given here.
    for (const Case& c : {Case{0, 0, false}, Case{0, 50, false}, Case{120, 50, true}, Case{120, 100, false},
                          Case{120, 0, false}, Case{130, 150, true}, Case{130, 151, false}, Case{100, 0, true},
                          Case{140, 0, true}, Case{150, 255, true}}) {
        SCOPED_TRACE(std::to_string(c.messageType) + "/" + std::to_string(c.responseCode));
        EXPECT_EQ(readPage(Pages::message(c.messageType, c.responseCode)).isSuccess(), c.success);
    }
    // A logoff reply built with code 150 must be classed LogoffReply and count as success.
    const WisprReply logoff = readPage(Pages::logoffReply(150));
    EXPECT_EQ(logoff.kind, WisprReply::LogoffReply);
    EXPECT_TRUE(logoff.isSuccess());
}

TEST(WisprReply, CuttingKeepsTheBytesFromTheDeclarationThroughTheClosingTag) {
    const std::string block =
        "<?xml version=\"1.0\"?>\n<WISPAccessGatewayParam><Redirect><MessageType>100</MessageType>"
        "</Redirect></WISPAccessGatewayParam>";
    // The block sits inside an HTML comment and a second closing tag follows; the cut must drop
    // the wrapper and everything after the block's own closing tag.
    std::string page = "<html><!--" + block + "--><p>after</p></WISPAccessGatewayParam></html>";
    VelantraWifi::GetWisprDataFromData(page);
    EXPECT_EQ(page, block);

    // Each of these must come back untouched: a declaration with no blank after '<?xml', a page
    // with no block, and an empty string.
    for (std::string unchanged : {std::string("<?xmlversion=\"1.0\"?><WISPAccessGatewayParam></WISPAccessGatewayParam>"),
                                  std::string("<html><body>no block</body></html>"), std::string()}) {
        const std::string before = unchanged;
        VelantraWifi::GetWisprDataFromData(unchanged);
        EXPECT_EQ(unchanged, before);
    }
}

TEST(WisprReply, TheBlockRunsFromTheFirstDeclarationWithABlankToTheFirstClosingTagAfterIt) {
    const std::string closing = "</WISPAccessGatewayParam>";
    struct Case {
        const char* name;
        std::string page;
        std::string block;  // empty: the page stays as it is
    };
    // With one blank, the only byte after it is the '<' of the closing tag, so no tag is left and
    // there is no block; with two blanks, the second can be that byte; when a later closing tag
    // exists, both blanks are kept as the run, the first tag's '<' becomes the byte, and the cut
    // runs on to the later tag.
    const std::vector<Case> cases = {
        {"any letter case and blanks", "x<?XML\t\n<a/></wispaccessgatewayparam>y", "<?XML\t\n<a/></wispaccessgatewayparam>"},
        {"a declaration without a blank is passed over", "<?xml<?xml <a/>" + closing, "<?xml <a/>" + closing},
        {"one byte at least after the blanks", "<?xml " + closing, ""},
        {"or the last of two blanks", "<?xml  " + closing, "<?xml  " + closing},
        {"a later closing tag is taken before that",
         "<?xml  " + closing + "x" + closing, "<?xml  " + closing + "x" + closing},
        {"a closing tag before the declaration", closing + "<?xml x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = c.page;
        VelantraWifi::GetWisprDataFromData(page);
        // An empty expected block means the page must come back unchanged.
        EXPECT_EQ(page, c.block.empty() ? c.page : c.block);
    }
}

// Pages of a mebibyte made of one opening repeated, which made the cut start over at each
// opening, are cut in one pass; a block after the hostile part is still read.
TEST(WisprReply, HostilePagesOfAMebibyteAreCutInOnePass) {
    using lab::HostilePages;
    // The pages are as long as the request layer's default largest body.
    constexpr std::size_t kSize = fnd::URLRequest::kDefaultMaximumBodyLength;
    const std::string loginUrl = "http://127.0.0.1:8080/wispr/login";
    const std::string redirect = Pages::redirect(loginUrl);
    // The redirect page's bytes from its declaration through its first closing tag, which is what
    // cutting that page alone gives.
    const std::string realBlock = redirect.substr(redirect.find("<?xml"), redirect.find("</WISPAccessGatewayParam>") +
                                                                             std::strlen("</WISPAccessGatewayParam>") -
                                                                             redirect.find("<?xml"));
    struct Case {
        const char* name;
        std::string page;
        std::size_t blockStart;  // npos: no block
        std::string loginUrl;
    };
    // blockStart is where the cut must begin. The first page has blanks but no closing tag, so
    // there is no block. In the second, the first hostile declaration already has its blank and
    // the real closing tag ends the cut, so the block starts at 0. In the last two, the repeated
    // text is passed over, so the block starts at the redirect's declaration after the kSize
    // repeated bytes.
    const std::vector<Case> cases = {
        {"declarations", HostilePages::repeated("<?xml ", kSize, ">"), std::string::npos, ""},
        {"declarations before a block", HostilePages::repeated("<?xml ", kSize, realBlock), 0, loginUrl},
        {"declarations without a blank before a block", HostilePages::repeated("<?xml", kSize, redirect),
         kSize + redirect.find("<?xml"), loginUrl},
        {"closing tags before a block", HostilePages::repeated("</WISPAccessGatewayParam>", kSize, redirect),
         kSize + redirect.find("<?xml"), loginUrl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string block = c.page;
        VelantraWifi::GetWisprDataFromData(block);
        if (c.blockStart == std::string::npos) {
            EXPECT_EQ(block, c.page);
        } else {
            // The expected cut runs from blockStart to the end of realBlock's place in the page.
            EXPECT_EQ(block, c.page.substr(c.blockStart, c.page.find(realBlock) + realBlock.size() - c.blockStart));
        }
        // Parsing the cut must still give the login address, or none when nothing was cut.
        EXPECT_EQ(WisprReply(block).loginUrl(), c.loginUrl);
    }
}

TEST(WisprReply, ReadsNumbersLikeTheGatewaysWriteThem) {
    struct Case {
        const char* text;
        int value;
    };
    // These cases fix how numbers are read: blanks around the digits are ignored, a sign is taken,
    // reading stops at the first non-digit ('+7x' gives 7), text with no digits gives 0, and a
    // value beyond int's range is held at 2147483647.
    for (const Case& c : {Case{"120", 120}, Case{"  50 ", 50}, Case{"+7x", 7}, Case{"-3", -3}, Case{"abc", 0},
                          Case{"99999999999", 2147483647}}) {
        SCOPED_TRACE(c.text);
        const std::string block = std::string("<?xml version=\"1.0\"?><WISPAccessGatewayParam><MessageType>") +
                                  c.text + "</MessageType></WISPAccessGatewayParam>";
        EXPECT_EQ(WisprReply(block).messageType, c.value);
    }
}

TEST(WisprReply, AnEmptyAddressElementWaitsForTheNextReportedText) {
    // White space of three bytes or more between tags is reported and fills the pending field.
    const WisprReply reply(
        "<?xml version=\"1.0\"?><WISPAccessGatewayParam><Redirect><LoginURL></LoginURL>\n   \n<MessageType>100"
        "</MessageType></Redirect></WISPAccessGatewayParam>");
    // The empty LoginURL leaves url pending, so the reported blank text fills it and loginUrl()
    // returns that text too.
    EXPECT_EQ(reply.url, "\n   \n");
    EXPECT_EQ(reply.messageType, 100);
    EXPECT_EQ(reply.loginUrl(), "\n   \n");
}

TEST(WisprReply, TextThatIsNotXmlGivesNoMessage) {
    // Empty text, text with no tags, unbalanced brackets and a closing tag with no opening tag
    // must all give type 0, no success and no addresses.
    for (const char* text : {"", "plain text", "<<<>>>", "</MessageType>120"}) {
        SCOPED_TRACE(text);
        const WisprReply reply(text);
        EXPECT_EQ(reply.messageType, 0);
        EXPECT_FALSE(reply.isSuccess());
        EXPECT_EQ(reply.loginUrl(), "");
        EXPECT_EQ(reply.logoffUrl(), "");
    }
}

}  // namespace
