// How the WISPr client reads gateway pages: element values, WISPr blocks into records, address
// resolution and the redirect digging in portal pages.

#include "BRQPageResult.h"
#include "BRQWISPr.h"
#include "BRQWISPrActivateResponse.h"
#include "BRQWISPrLoginResponse.h"
#include "BRQWISPrResponse.h"
#include "BriscaResultCode.h"
#include "HostilePages.h"

#include <gtest/gtest.h>

#include <memory>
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(BRQWISPr::deleteCommentMessageFormUrl(c.page), c.cleaned);
    }
    // Comments left after a stray closing marker are still removed by the digging.
    EXPECT_EQ(BRQWISPr::diggRedirectUrl(R"(--><!-- <meta http-equiv="refresh" content="0;url=/no"> --><meta http-equiv="refresh" content="0;url=/yes">)"),
              "/yes");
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
