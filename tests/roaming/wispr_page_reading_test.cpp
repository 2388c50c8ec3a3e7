// How the WISPr client reads gateway pages: element values, WISPr blocks into records, address
// resolution and the redirect digging in portal pages.

#include "BRQPageResult.h"
#include "BRQWISPr.h"
#include "BRQWISPrActivateResponse.h"
#include "BRQWISPrLoginResponse.h"
#include "BRQWISPrResponse.h"
#include "BriscaResultCode.h"
#include "CommentsRemovedPassByPass.h"
#include "HostilePages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::string block(const std::string& elements) {
    return "<WISPAccessGatewayParam>" + elements + "</WISPAccessGatewayParam>";
}

TEST(WISPrTagValueTest, ReadsTrimmedDecodedOrCdataValues) {
    struct Case {
        std::string text;
        std::string tag;
        std::string attribute;
        std::string value;
    };
    const Case cases[] = {
        {"<LoginURL>\n  http://gw/login?a=1&amp;b=2 \r\n</LoginURL>", "LoginURL", "", "http://gw/login?a=1&b=2"},
        {"<LoginURL><![CDATA[http://gw/login?a=1&amp;b=2]]></LoginURL>", "LoginURL", "", "http://gw/login?a=1&amp;b=2"},
        {"<LoginURL> <![CDATA[x]]>y]]> </LoginURL>", "LoginURL", "", "x"},
        {"<Delay>5</Delay>", "Delay", "", "5"},
        {"<Delay>5", "Delay", "", ""},
        {"</Delay>5<Delay>", "Delay", "", ""},
        {"<delay>5</delay>", "Delay", "", ""},
        {"<A x=\"1\">v</A>", "A", "x=\"1\"", "v"},
        {"<A x=\"1\">v</A>", "A", "", ""},
        {"<ReplyMessage>&amp;lt;b&amp;gt;</ReplyMessage>", "ReplyMessage", "", "<b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BRQWISPr::getTagValue(c.text, c.tag, c.attribute), c.value);
    }
}

TEST(WISPrTagValueTest, MessageTypeOfMissingTextIsMinusOne) {
    EXPECT_EQ(BRQWISPr::getMessageType(""), -1);
    EXPECT_EQ(BRQWISPr::getMessageType("120"), 120);
    EXPECT_EQ(BRQWISPr::getMessageType("x"), 0);
}

TEST(WISPrAbsoluteUrlTest, ResolvesReferencesAgainstTheBase) {
    struct Case {
        std::string reference;
        std::string base;
        std::string absolute;
    };
    const Case cases[] = {
        {"", "http://gw.example/a/b", ""},
        {"/login?x=1", "http://gw.example/a/b?q=2", "http://gw.example/login?x=1"},
        {"login", "http://gw.example/a/b", "http://gw.example/a/login"},
        {"../c", "http://gw.example/a/b/d", "http://gw.example/a/c"},
        {"https://other.example:8443/p", "http://gw.example/", "https://other.example:8443/p"},
        {"//cdn.example/x", "https://gw.example/", "https://cdn.example/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(BRQWISPr::getAbsoluteUrl(c.reference, c.base), c.absolute);
    }
}

TEST(WISPrParseTest, EachMessageTypeGivesItsRecord) {
    BRQWISPr client(60);
    std::unique_ptr<BRQWISPrResponse> record;
    const std::string base = "http://gw.example/portal/page";

    ASSERT_EQ(client.parseWISPrResponse(&record,
                                        block("<MessageType>100</MessageType><ResponseCode>0</ResponseCode>"
                                              "<AccessProcedure>1.0</AccessProcedure><LocationName>Pier</LocationName>"
                                              "<LoginURL>login?x=1</LoginURL><AbortLoginURL>/abort</AbortLoginURL>"),
                                        base),
              0);
    auto* initial = dynamic_cast<BRQWISPrActivateResponse*>(record.get());
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->message_type(), 100);
    EXPECT_EQ(initial->response_code(), 0);
    EXPECT_EQ(initial->access_procedure(), "1.0");
    EXPECT_EQ(initial->location_name(), "Pier");
    EXPECT_EQ(initial->login_url(), "http://gw.example/portal/login?x=1");
    EXPECT_EQ(initial->abort_login_url(), "http://gw.example/abort");

    ASSERT_EQ(client.parseWISPrResponse(&record, block("<MessageType>110</MessageType><NextURL>/next</NextURL><Delay>3</Delay>"), base), 0);
    auto* proxy = dynamic_cast<BRQWISPrActivateResponse*>(record.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->next_url(), "http://gw.example/next");
    EXPECT_EQ(proxy->delay(), 3);
    EXPECT_EQ(proxy->response_code(), 0);

    for (const char* type : {"120", "140"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(client.parseWISPrResponse(&record,
                                            block(std::string("<MessageType>") + type +
                                                  "</MessageType><ResponseCode>201</ResponseCode><Delay>4</Delay>"
                                                  "<LoginResultsURL>/poll</LoginResultsURL><LogoffURL>/off</LogoffURL>"
                                                  "<ReplyMessage>wait</ReplyMessage>"),
                                            base),
                  0);
        auto* login = dynamic_cast<BRQWISPrLoginResponse*>(record.get());
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->response_code(), 201);
        EXPECT_EQ(login->delay_seconds(), 4);
        EXPECT_EQ(login->login_url(), "http://gw.example/poll");
        EXPECT_EQ(login->logoff_url(), "http://gw.example/off");
        EXPECT_EQ(login->reply_message(), "wait");
    }

    ASSERT_EQ(client.parseWISPrResponse(&record, block("<MessageType>130</MessageType><ResponseCode>150</ResponseCode>"), base), 0);
    EXPECT_EQ(record->message_type(), 130);
    EXPECT_EQ(record->response_code(), 150);

    ASSERT_EQ(client.parseWISPrResponse(&record, block("<MessageType>150</MessageType>"), base), 0);
    EXPECT_EQ(record->response_code(), -1);
    EXPECT_EQ(record->response_string(), block("<MessageType>150</MessageType>"));
}

TEST(WISPrParseTest, UnknownOrMissingTypeIsUnusable) {
    BRQWISPr client(60);
    std::unique_ptr<BRQWISPrResponse> record;
    EXPECT_EQ(client.parseWISPrResponse(&record, block("<MessageType>160</MessageType>"), "http://gw/"),
              BriscaResultCode::InvalidWISPrReply);
    EXPECT_EQ(client.parseWISPrResponse(&record, "", "http://gw/"), BriscaResultCode::InvalidWISPrReply);
    EXPECT_EQ(client.parseWISPrResponse(nullptr, block("<MessageType>120</MessageType>"), "http://gw/"),
              BriscaResultCode::InvalidParameters);
    EXPECT_EQ(record, nullptr);
}

TEST(WISPrRedirectDiggingTest, FindsTheNextAddressInAPortalPage) {
    struct Case {
        const char* name;
        std::string page;
        std::string address;
    };
    const Case cases[] = {
        {"location meta", R"(<META HTTP-EQUIV = "Location" content="url=http://gw/a?b=1">)", "http://gw/a?b=1"},
        {"refresh meta", R"(<meta http-equiv="refresh" content="0; URL=/portal/x">)", "/portal/x"},
        {"location before refresh",
         R"(<meta http-equiv="refresh" content="5;url=/r"><meta http-equiv="location" content="url=/l">)", "/l"},
        {"refresh in a comment is ignored", R"(<!-- <meta http-equiv="refresh" content="0;url=/hidden"> --><p>x</p>)", ""},
        {"script", R"(<script>window.location = "http://gw/js";</script>)", "http://gw/js"},
        {"script in a comment still counts", R"(<!-- WINDOW.LOCATION.href="/commented" -->)", "/commented"},
        {"script without a second quote", R"(<script>window.location = "http://gw/open)", "http://gw/open"},
        {"script without quotes", R"(<script>window.location = x;</script>)", ""},
        {"nothing", "<html><body>hello</body></html>", ""},
        {"found as found, not decoded", R"(<meta http-equiv="refresh" content="1; url= /a&amp;b ">)", "/a&amp;b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BRQWISPr::diggRedirectUrl(c.page), c.address);
    }
}

TEST(WISPrRedirectDiggingTest, CommentRemoval) {
    struct Case {
        const char* page;
        const char* cleaned;
    };
    const Case cases[] = {
        {"a<!--x-->b<!--x-->c", "abc"},
        {"a<!--x-->b<!--y-->c", "abc"},
        {"a<!---->b<!-->c", "abc"},
        {"-->a<!--x-->b", "ab"},
        {"--> a <!-- b", " a <!-- b"},
        {"a<!--x-->b-->c", "ab-->c"},
        // A "-->" before a comment whose text came before stays: that comment went with the first.
        {"<!--x-->a-->b<!--x-->", "a-->b"},
        {"a--<!--x-->>b<!--y-->", "ab"},
        {"no comment", "no comment"},
        // What a removal joins is read again: here a "<!--" and then a comment.
        {"<!<!--x-->--y-->z", "z"},
        {"<!-<!--a-->-b-->c", "c"},
        // A comment's copy goes with it, also inside a later comment, which then runs on.
        {"<!-- --><p>x</p><!-- old: <!-- --> y -->z", "<p>x</p>z"},
        {"<!--a-->b<!--c<!--a-->d-->e", "be"},
        // A copy that a later removal joins came too late for its comment: it stays, and here goes
        // as a part of a longer one.
        {"<!--a--><!--c-->X<!--q <!<!--c-->--a--> r-->Y", "X r-->Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(BRQWISPr::deleteCommentMessageFormUrl(c.page), c.cleaned);
        EXPECT_EQ(c.cleaned, test_support::commentsRemovedPassByPass(c.page));
    }
    // A refresh that a comment hides is not followed, also when the comment's "<!--" is joined.
    EXPECT_EQ(BRQWISPr::diggRedirectUrl(
                  R"(<!-<!--a-->-<meta http-equiv="refresh" content="0; url=http://hidden.example/">-->)"),
              "");
    EXPECT_EQ(BRQWISPr::diggRedirectUrl(
                  R"(<!-- --><p>x</p><!-- old: <!-- --> <meta http-equiv="refresh" content="0; url=http://old/"> -->)"),
              "");
    // Comments left after a stray closing marker are still removed by the digging.
    EXPECT_EQ(BRQWISPr::diggRedirectUrl(R"(--><!-- <meta http-equiv="refresh" content="0;url=/no"> --><meta http-equiv="refresh" content="0;url=/yes">)"),
              "/yes");
}

// Pages made of the pieces that comments, their ends and their copies are made of, and the pages
// of the fuzzing seeds with such pieces put in, lose what the plain removal takes from them.
TEST(WISPrRedirectDiggingTest, CommentRemovalTakesWhatPassesOverTheWholePageTake) {
    std::mt19937 random(20261216);
    const std::vector<std::string> pieces = {"<!--", "-->", "<!-", "<!", "<", "!", "-", "--", ">", "->",
                                             "a",    "b",   " ",   "<!--a-->", "<!-->", "<!--->"};
    auto pick = [&random](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    auto check = [](const std::string& page) {
        const std::string removed = BRQWISPr::deleteCommentMessageFormUrl(page);
        const std::string expected = test_support::commentsRemovedPassByPass(page);
        if (removed == expected) return true;
        ADD_FAILURE() << "page: " << page << "\nremoved: " << removed << "\nexpected: " << expected;
        return false;
    };
    for (int made = 0; made < 30000; ++made) {
        std::string page;
        for (std::size_t count = pick(24); count > 0; --count) page += pieces[pick(pieces.size())];
        // Copies of a comment already in the page, put in further on.
        for (std::size_t copies = pick(3); copies > 0 && page.find("-->") != std::string::npos; --copies) {
            const std::size_t from = page.find("<!--", pick(page.size()));
            const std::size_t to = from == std::string::npos ? from : page.find("-->", from);
            if (to != std::string::npos) page.insert(pick(page.size() + 1), page.substr(from, to + 3 - from));
        }
        if (!check(page)) return;
    }
    std::vector<std::filesystem::path> seeds;
    for (const char* corpus : {"wispr_page", "web_page"}) {
        const std::string folder = std::string(TIVORO_SOURCE_DIR) + "/fuzz/corpus/" + corpus;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) seeds.push_back(entry.path());
    }
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty());
    for (const std::filesystem::path& path : seeds) {
        std::ifstream file(path, std::ios::binary);
        const std::string seed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(path.string());
        if (!check(seed)) return;
        for (int made = 0; made < 200; ++made) {
            std::string page = seed;
            for (std::size_t count = 1 + pick(6); count > 0; --count) {
                page.insert(pick(page.size() + 1), pieces[pick(pieces.size())]);
            }
            if (!check(page)) return;
        }
    }
}

// Pages of a mebibyte that made the digging start over for each comment, or for each stray "-->",
// are read in one pass: the redirect after the hostile part is found, the WISPr block cut.
TEST(WISPrRedirectDiggingTest, HostilePagesOfAMebibyteAreReadInOnePass) {
    using lab::HostilePages;
    constexpr std::size_t kSize = 1024 * 1024;
    const std::string refresh = R"(<meta http-equiv="refresh" content="0;url=/next">)";
    struct Case {
        const char* name;
        std::string page;
        std::string address;
    };
    const std::vector<Case> cases = {
        {"distinct comments", HostilePages::counted("<!--", "-->", kSize) + refresh, "/next"},
        {"stray comment ends", HostilePages::repeated("-->", kSize, "<!--x-->" + refresh), "/next"},
        {"one comment repeated", HostilePages::repeated("<!--x-->", kSize, refresh), "/next"},
        {"openings before one comment end", HostilePages::repeated("<!--", kSize, "-->" + refresh), "/next"},
        {"copies of a comment in a long one", "<!--a--><!--" + HostilePages::repeated("<!--a-->", kSize, "-->" + refresh),
         "/next"},
        {"openings before copies of removed comments",
         HostilePages::counted("<!--", "-->", kSize / 4) + HostilePages::repeated("<!--", kSize / 4) +
             HostilePages::counted("<!--", "-->", kSize / 4) + refresh,
         "/next"},
        {"unclosed comment openings", HostilePages::repeated("<!--", kSize, refresh), "/next"},
        {"location openings", HostilePages::repeated(R"(<meta http-equiv="location" content=")", kSize, refresh), "/next"},
        {"refresh openings with digits", HostilePages::repeated(R"(<meta http-equiv="refresh" content="1)", kSize, refresh),
         "/next"},
        {"script marks", HostilePages::repeated("window.location", kSize), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BRQWISPr::diggRedirectUrl(c.page), c.address);
    }
    const std::string opening = "<WISPAccessGatewayParam";
    const std::string openings = HostilePages::repeated(opening, kSize);
    EXPECT_EQ(BRQPageResult(openings).getXmlFormatData(), "");
    EXPECT_EQ(BRQPageResult(openings + "></WISPAccessGatewayParam>").getXmlFormatData(),
              openings + "></WISPAccessGatewayParam>");
}

}  // namespace
