#include "VelantraWifi.h"
#include "WisprReply.h"

#include "HotspotGatewayPages.h"

#include <gtest/gtest.h>

namespace {

using Pages = lab::HotspotGatewayPages;
using Style = lab::HotspotGatewayPages::Style;

WisprReply readPage(const std::string& page) {
    std::string block = page;
    VelantraWifi::GetWisprDataFromData(block);
    return WisprReply(block);
}

TEST(WisprReply, RedirectPagesOfEveryStyleGiveTheLoginAddress) {
    const std::string loginUrl = "http://127.0.0.1:8080/wispr/login?zone=a&lang=zh";
    for (Style style : {Style::Usual, Style::LowerCase, Style::UpperCase, Style::CData, Style::Entities}) {
        SCOPED_TRACE(static_cast<int>(style));
        const WisprReply reply = readPage(Pages::redirect(loginUrl, style));
        EXPECT_EQ(reply.kind, WisprReply::Redirect);
        EXPECT_EQ(reply.messageType, 100);
        EXPECT_EQ(reply.responseCode, 0);
        EXPECT_EQ(reply.accessLocation, 12);
        EXPECT_EQ(reply.url, loginUrl);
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
        const WisprReply reply = readPage(Pages::authenticationReply(50, logoffUrl, style));
        EXPECT_EQ(reply.kind, WisprReply::AuthenticationReply);
        EXPECT_EQ(reply.messageType, 120);
        EXPECT_EQ(reply.responseCode, 50);
        EXPECT_EQ(reply.logoffUrl(), logoffUrl);
        EXPECT_EQ(reply.loginUrl(), "");
        EXPECT_TRUE(reply.isSuccess());
    }
}

TEST(WisprReply, SuccessDependsOnMessageTypeAndCode) {
    struct Case {
        int messageType;
        int responseCode;
        bool success;
    };
    for (const Case& c : {Case{0, 0, false}, Case{0, 50, false}, Case{120, 50, true}, Case{120, 100, false},
                          Case{120, 0, false}, Case{130, 150, true}, Case{130, 151, false}, Case{100, 0, true},
                          Case{140, 0, true}, Case{150, 255, true}}) {
        SCOPED_TRACE(std::to_string(c.messageType) + "/" + std::to_string(c.responseCode));
        EXPECT_EQ(readPage(Pages::message(c.messageType, c.responseCode)).isSuccess(), c.success);
    }
    const WisprReply logoff = readPage(Pages::logoffReply(150));
    EXPECT_EQ(logoff.kind, WisprReply::LogoffReply);
    EXPECT_TRUE(logoff.isSuccess());
}

TEST(WisprReply, CuttingKeepsTheBytesFromTheDeclarationThroughTheClosingTag) {
    const std::string block =
        "<?xml version=\"1.0\"?>\n<WISPAccessGatewayParam><Redirect><MessageType>100</MessageType>"
        "</Redirect></WISPAccessGatewayParam>";
    std::string page = "<html><!--" + block + "--><p>after</p></WISPAccessGatewayParam></html>";
    VelantraWifi::GetWisprDataFromData(page);
    EXPECT_EQ(page, block);

    for (std::string unchanged : {std::string("<?xmlversion=\"1.0\"?><WISPAccessGatewayParam></WISPAccessGatewayParam>"),
                                  std::string("<html><body>no block</body></html>"), std::string()}) {
        const std::string before = unchanged;
        VelantraWifi::GetWisprDataFromData(unchanged);
        EXPECT_EQ(unchanged, before);
    }
}

TEST(WisprReply, ReadsNumbersLikeTheGatewaysWriteThem) {
    struct Case {
        const char* text;
        int value;
    };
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
    EXPECT_EQ(reply.url, "\n   \n");
    EXPECT_EQ(reply.messageType, 100);
    EXPECT_EQ(reply.loginUrl(), "\n   \n");
}

TEST(WisprReply, TextThatIsNotXmlGivesNoMessage) {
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
