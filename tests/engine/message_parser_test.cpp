#include <gtest/gtest.h>

#include <string>

#include "CWisprMessage.h"
#include "HostilePages.h"

namespace engine_test {
namespace {

const std::string kDeclaration = R"(<?xml version="1.0" encoding="utf-8" ?>)";

// A whole document as the login client hands it over: declaration, root, one message.
std::string document(const std::string& message, const std::string& fields)
{
    return kDeclaration + "<WISPAccessGatewayParam><" + message + ">" + fields + "</" + message +
           "></WISPAccessGatewayParam>";
}

TEST(MessageParserTest, EachMessageElementGivesItsType)
{
    const struct {
        const char* element;
        int type;
    } cases[] = {{"Proxy", 1}, {"Redirect", 2}, {"AuthenticationReply", 3},
                 {"AuthenticationPollReply", 4}, {"LogoffReply", 5}, {"AbortLoginReply", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const std::string text = document(c.element, "<ResponseCode>0</ResponseCode>");
        CWisprMessage strict;
        ASSERT_EQ(0, strict.Parser(text.c_str()));
        EXPECT_EQ(c.type, strict.GetMessageType());
        CWisprMessage forgiving;
        ASSERT_EQ(0, forgiving.ParserEx(text.c_str()));
        EXPECT_EQ(c.type, forgiving.GetMessageType());
    }
    CWisprMessage unknown;
    EXPECT_EQ(-1, unknown.Parser(document("Hello", "<ResponseCode>0</ResponseCode>").c_str()));
    EXPECT_EQ(-1, unknown.ParserEx(document("Hello", "<ResponseCode>0</ResponseCode>").c_str()));
}

TEST(MessageParserTest, FieldsAreReadByBothReaders)
{
    const std::string text = document("AuthenticationReply",
                                      "<MessageType>120</MessageType><ResponseCode>50</ResponseCode>"
                                      "<LogoffURL><![CDATA[http://gw/logoff?a=1&b=2]]></LogoffURL>"
                                      "<ReplyMessage>R&amp;D</ReplyMessage>"
                                      "<LoginURL>http://first</LoginURL><LoginURL>http://second</LoginURL>");
    for (bool forgiving : {false, true}) {
        SCOPED_TRACE(forgiving ? "ParserEx" : "Parser");
        CWisprMessage message;
        ASSERT_EQ(0, forgiving ? message.ParserEx(text.c_str()) : message.Parser(text.c_str()));
        EXPECT_EQ(3, message.GetMessageType());
        EXPECT_EQ(50, message.GetResponseCode());
        EXPECT_EQ(120, message.GetFieldValueInt(std::string("MessageType")));
        EXPECT_EQ("http://gw/logoff?a=1&b=2", message.GetFieldValueString("LogoffURL"));
        EXPECT_EQ("R&D", message.GetFieldValueString("ReplyMessage"));
        EXPECT_EQ("http://first", message.GetFieldValueString("LoginURL"));
        EXPECT_EQ(5, message.GetFieldCount());
    }
}

TEST(MessageParserTest, ARawAmpersandFailsTheXmlReaderButNotTheScanner)
{
    const std::string text = document(
        "Redirect", "<ResponseCode>0</ResponseCode><LoginURL>http://gw/login?a=1&b=2</LoginURL>");
    CWisprMessage message;
    EXPECT_EQ(-1, message.Parser(text.c_str()));
    ASSERT_EQ(0, message.ParserEx(text.c_str()));
    EXPECT_EQ(2, message.GetMessageType());
    EXPECT_EQ("http://gw/login?a=1&b=2", message.GetFieldValueString("LoginURL"));
}

TEST(MessageParserTest, TheScannerNeedsNoRootNorWellFormedText)
{
    const struct {
        const char* name;
        std::string text;
        int result;
        int type;
    } cases[] = {
        {"other root", "<Other><Proxy><NextURL>http://n</NextURL></Proxy></Other>", 0, 1},
        {"no root, text around", "junk <LogoffReply>\n<ResponseCode>150</ResponseCode>\n</LogoffReply> junk", 0, 5},
        {"unclosed field skipped", "<Proxy><Open>x<NextURL>http://n</NextURL></Proxy>", 0, 1},
        {"no message", "<WISPAccessGatewayParam><Nothing/></WISPAccessGatewayParam>", -1, -1},
        {"no closing message tag", "<Redirect><LoginURL>x</LoginURL>", -1, -1},
        {"no fields", "<Redirect>just text</Redirect>", -1, -1},
        {"empty", "", -1, -1},
        // "Redirect" is tried before "AuthenticationReply", wherever each stands.
        {"both messages", "<AuthenticationReply><ResponseCode>50</ResponseCode></AuthenticationReply>"
                          "<Redirect><ResponseCode>0</ResponseCode></Redirect>", 0, 2},
        // A field whose name begins with a message's name is not that message.
        {"field named like a message", "<AuthenticationReply><RedirectionURL>http://r</RedirectionURL>"
                                       "<ResponseCode>50</ResponseCode></AuthenticationReply>", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWisprMessage message;
        EXPECT_EQ(c.result, message.ParserEx(c.text.c_str()));
        EXPECT_EQ(c.type, message.GetMessageType());
    }
}

// Message bodies as long as the client reads (512 KiB) made of fields that never close: each field
// finds out at once that its closing tag is missing, where it searched the rest of the body.
TEST(MessageParserTest, TheScannerReadsLargeBodiesOfUnclosedFieldsInOnePass)
{
    constexpr std::size_t kSize = 512 * 1024;
    // The ">" ends a unit that the size cut short.
    const std::string fields = "><ResponseCode>50</ResponseCode><LoginURL>http://gw/login</LoginURL>";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"one unclosed field repeated", lab::HostilePages::repeated("<a>", kSize, fields)},
        {"distinct unclosed fields", lab::HostilePages::counted("<a", ">", kSize) + fields},
        {"closing tags of other fields", lab::HostilePages::counted("</a", ">", kSize) + fields},
        {"tags that hold a less-than sign", lab::HostilePages::repeated("<a<b>", kSize, fields)},
        {"closing tags in the name of a closing tag", lab::HostilePages::repeated("</", kSize, fields)},
        // A field named by a third of the body, whose value is that name's opening part again.
        {"a value that begins as its own closing tag",
         "<" + lab::HostilePages::repeated("</", kSize / 6) + "a>" + lab::HostilePages::repeated("</", kSize / 6) + "</" +
             lab::HostilePages::repeated("</", kSize / 6) + "a" + fields},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWisprMessage message;
        ASSERT_EQ(0, message.ParserEx(document("Redirect", c.body).c_str()));
        EXPECT_EQ(2, message.GetMessageType());
        EXPECT_EQ(50, message.GetResponseCode());
        EXPECT_EQ("http://gw/login", message.GetFieldValueString("LoginURL"));
    }
}

// The name of an element is all the text between its "<" and ">", and the element runs to the first
// closing tag of that whole name; its fields are none of the message's.
TEST(MessageParserTest, AnElementRunsToTheClosingTagOfItsWholeName)
{
    const struct {
        const char* name;
        std::string body;
        std::string field;
        std::string value;
    } cases[] = {
        {"a name holding a less-than sign", "<x<y>junk<LoginURL>evil</LoginURL></x<y><LoginURL>good</LoginURL>", "x<y",
         "junk<LoginURL>evil</LoginURL>"},
        {"a name holding a closing tag", "<x</y>a<LoginURL>evil</LoginURL></x</y><LoginURL>good</LoginURL>", "x</y",
         "a<LoginURL>evil</LoginURL>"},
        {"a name with an attribute", R"(<a b="1"><LoginURL>evil</LoginURL></a b="1"><LoginURL>good</LoginURL>)",
         R"(a b="1")", "<LoginURL>evil</LoginURL>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWisprMessage message;
        ASSERT_EQ(0, message.ParserEx(document("Redirect", c.body).c_str()));
        EXPECT_EQ("good", message.GetFieldValueString("LoginURL"));
        EXPECT_EQ(c.value, message.GetFieldValueString(c.field));
    }
    // Without the closing tag of its whole name the element is its tag alone, and what follows it
    // is read.
    CWisprMessage message;
    ASSERT_EQ(0, message.ParserEx(document("Redirect", R"(<a b="1"><LoginURL>first</LoginURL></a>)").c_str()));
    EXPECT_EQ("first", message.GetFieldValueString("LoginURL"));
    EXPECT_EQ("", message.GetFieldValueString(R"(a b="1")"));
}

TEST(MessageParserTest, ASelfClosedFieldIsEmptyAndReadsAsZero)
{
    CWisprMessage message;
    ASSERT_EQ(0, message.ParserEx("<AuthenticationReply><Delay/><ResponseCode>201</ResponseCode>"
                                  "</AuthenticationReply>"));
    EXPECT_EQ(2, message.GetFieldCount());
    EXPECT_EQ("", message.GetFieldValueString("Delay"));
    EXPECT_EQ(0, message.GetFieldValueInt(std::string("Delay")));
    EXPECT_EQ(201, message.GetResponseCode());
}

TEST(MessageParserTest, FieldsAreKeptInNameOrder)
{
    CWisprMessage message;
    ASSERT_EQ(0, message.Parser(document("Redirect", "<LoginURL>http://l</LoginURL>"
                                                     "<AccessProcedure>1.0</AccessProcedure>"
                                                     "<Delay> -7</Delay>").c_str()));
    EXPECT_EQ("AccessProcedure", message.GetFieldValueName(0));
    EXPECT_EQ("Delay", message.GetFieldValueName(1));
    EXPECT_EQ("LoginURL", message.GetFieldValueName(2));
    EXPECT_EQ(-7, message.GetFieldValueInt(1));
    EXPECT_EQ("http://l", message.GetFieldValueString(2));
    for (int outside : {-1, 3}) {
        EXPECT_EQ("", message.GetFieldValueName(outside));
        EXPECT_EQ(-1, message.GetFieldValueInt(outside));
        EXPECT_EQ("", message.GetFieldValueString(outside));
    }
    // Asking for a missing name as a number reads 0 and adds it, empty; as a text it adds nothing.
    EXPECT_EQ("", message.GetFieldValueString("ResponseCode"));
    EXPECT_EQ(3, message.GetFieldCount());
    EXPECT_EQ(0, message.GetResponseCode());
    EXPECT_EQ(4, message.GetFieldCount());
}

TEST(MessageParserTest, TheXmlReaderRefusesLongOrForeignDocuments)
{
    const std::string longField(4096, 'x');
    const std::string longText = document("LogoffReply", "<ResponseCode>150</ResponseCode><ReplyMessage>" +
                                                             longField + "</ReplyMessage>");
    CWisprMessage message;
    EXPECT_EQ(-1, message.Parser(longText.c_str()));
    ASSERT_EQ(0, message.ParserEx(longText.c_str()));
    EXPECT_EQ(150, message.GetResponseCode());

    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"other root", kDeclaration + "<Other><Proxy><NextURL>x</NextURL></Proxy></Other>"},
        {"root without message", kDeclaration + "<WISPAccessGatewayParam></WISPAccessGatewayParam>"},
        {"not XML", "<WISPAccessGatewayParam><Proxy>"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, message.Parser(c.text.c_str()));
    }
    // The refusals keep what the last successful read left.
    EXPECT_EQ(5, message.GetMessageType());
    EXPECT_EQ(150, message.GetResponseCode());
}

TEST(MessageParserTest, ANewMessageReplacesTheFieldsOfTheLast)
{
    CWisprMessage message;
    ASSERT_EQ(0, message.Parser(document("Redirect", "<LoginURL>http://l</LoginURL>").c_str()));
    ASSERT_EQ(0, message.Parser(document("LogoffReply", "<ResponseCode>150</ResponseCode>").c_str()));
    EXPECT_EQ("", message.GetFieldValueString("LoginURL"));
    EXPECT_EQ(1, message.GetFieldCount());
}

TEST(XmlEntityTest, EncodeDecodeAndDetect)
{
    EXPECT_EQ("a&lt;b&gt;&amp;&apos;&quot;", CWisprMessage::XMLEncode("a<b>&'\""));
    EXPECT_EQ("a<b>&'\"", CWisprMessage::XMLDecode("a&lt;b&gt;&amp;&apos;&quot;"));
    // Decoding goes one entity kind after the other, so "&amp;lt;" becomes "&lt;" only.
    EXPECT_EQ("&lt;", CWisprMessage::XMLDecode("&amp;lt;"));
    EXPECT_TRUE(CWisprMessage::IsXMLEncoding("x&quot;y"));
    EXPECT_FALSE(CWisprMessage::IsXMLEncoding("a=1&b=2"));

    std::string text = "aaa";
    EXPECT_EQ(3, replace_all(text, "a", "aa"));
    EXPECT_EQ("aaaaaa", text);
    text = "abcabc";
    EXPECT_EQ(0, replace_all(text, "x", "y"));
    EXPECT_EQ(2, replace_all(text, "bc", ""));
    EXPECT_EQ("aa", text);
}

// Decoding gives what decoding each entity kind in turn gives: "&lt;", "&gt;", "&amp;", "&apos;",
// "&quot;".
TEST(XmlEntityTest, DecodingMatchesOneEntityKindAfterTheOther)
{
    const struct {
        const char* name;
        const char* text;
        const char* decoded;
    } cases[] = {
        {"empty", "", ""},
        {"no entity", "a=1&b=2", "a=1&b=2"},
        {"all five", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
        {"amp then lt stays", "&amp;lt;", "&lt;"},
        {"amp then gt stays", "&amp;gt;", "&gt;"},
        {"amp then apos decodes", "&amp;apos;", "'"},
        {"amp then quot decodes", "&amp;quot;", "\""},
        {"amp then amp stays", "&amp;amp;", "&amp;"},
        {"amp amp apos stays", "&amp;amp;apos;", "&amp;apos;"},
        {"amp before an entity", "&amp;&apos;", "&'"},
        {"bare ampersand before lt", "&&lt;", "&<"},
        {"unterminated", "x&quot;y&apos", "x\"y&apos"},
        {"trailing ampersand", "a&lt;&", "a<&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decoded, CWisprMessage::XMLDecode(c.text));
    }
}

// A gateway can send megabytes of entities; each is decoded once.
TEST(XmlEntityTest, TwoMegabytesOfEntitiesDecodeInOnePass)
{
    std::string text;
    for (int i = 0; i < 512 * 1024; ++i) text += "&lt;";
    EXPECT_EQ(std::string(512 * 1024, '<'), CWisprMessage::XMLDecode(text));
    std::string amps = text;
    EXPECT_EQ(512 * 1024, replace_all(amps, "&lt;", "&amp;lt;"));
    EXPECT_EQ(text.size() / 4 * 8, amps.size());
}

}  // namespace
}  // namespace engine_test
