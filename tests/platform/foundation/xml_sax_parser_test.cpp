#include "XmlSaxParser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using fnd::XmlSaxParser;

// Records every event as a line: "<name a=v>", "</name>", "T[text]" (adjacent text joined),
// "C[cdata]", "E[error]".
class Recorder : public XmlSaxParser::Delegate {
public:
    void didStartElement(XmlSaxParser&, const std::string& name, const XmlSaxParser::Attributes& attributes) override {
        std::string line = "<" + name;
        for (const auto& [key, value] : attributes) {
            line += " " + key + "=" + value;
        }
        events.push_back(line + ">");
    }
    void didEndElement(XmlSaxParser&, const std::string& name) override { events.push_back("</" + name + ">"); }
    void foundCharacters(XmlSaxParser&, const std::string& text) override {
        if (!events.empty() && events.back().starts_with("T[")) {
            events.back().insert(events.back().size() - 1, text);
        } else {
            events.push_back("T[" + text + "]");
        }
    }
    void parseErrorOccurred(XmlSaxParser&, const std::string& message) override { events.push_back("E[" + message + "]"); }

    std::vector<std::string> events;
};

struct Parsed {
    bool ok;
    std::string error;
    std::vector<std::string> events;
};

Parsed parse(const std::string& document) {
    Recorder recorder;
    XmlSaxParser parser(document);
    parser.setDelegate(&recorder);
    bool ok = parser.parse();
    return {ok, parser.error(), recorder.events};
}

TEST(XmlSaxParserTest, ReportsElementsAttributesAndText) {
    Parsed parsed = parse(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<r xmlns=\"\" kind=\"a&amp;b\"><name>PHONEBOOK</name><url><![CDATA[/pb?v=2&x=<1>]]></url>"
        "<!-- note --><replyMessage>50:&lt;ok&gt;&#65;</replyMessage><e/></r></soap:Body></soap:Envelope>");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.events,
              (std::vector<std::string>{"<soap:Envelope xmlns:soap=http://schemas.xmlsoap.org/soap/envelope/>",
                                        "<soap:Body>", "<r xmlns= kind=a&b>", "<name>", "T[PHONEBOOK]", "</name>",
                                        "<url>", "T[/pb?v=2&x=<1>]", "</url>", "<replyMessage>", "T[50:<ok>A]",
                                        "</replyMessage>", "<e>", "</e>", "</r>", "</soap:Body>",
                                        "</soap:Envelope>"}));
}

TEST(XmlSaxParserTest, ReplacesInternalEntities) {
    Parsed parsed = parse("<!DOCTYPE r [<!ENTITY who \"world\">]><r a=\"&who;\">hello &who;</r>");
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.events, (std::vector<std::string>{"<r a=world>", "T[hello world]", "</r>"}));
}

// Nothing outside the document is ever read: not through an entity, a parameter entity or a DTD.
TEST(XmlSaxParserTest, RefusesExternalEntitiesAndNeverLoadsADtd) {
    char pattern[] = "/tmp/tivoro-sax-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    std::ofstream(folder + "/secret.txt") << "SECRET-CONTENT";
    std::ofstream(folder + "/evil.dtd") << "<!ENTITY leak \"SECRET-CONTENT\">";
    std::string secret = "file://" + folder + "/secret.txt";
    std::string dtd = "file://" + folder + "/evil.dtd";

    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x PUBLIC \"-//x\" \"" + secret + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"" + dtd + "\"><r>&leak;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>",
    };
    for (const std::string& document : documents) {
        Parsed parsed = parse(document);
        EXPECT_FALSE(parsed.ok) << document;
        EXPECT_FALSE(parsed.error.empty()) << document;
        for (const std::string& event : parsed.events) {
            EXPECT_EQ(event.find("SECRET-CONTENT"), std::string::npos) << document;
        }
    }
    EXPECT_NE(parse(documents[0]).error.find("external entity \"x\" refused"), std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(XmlSaxParserTest, ReportsTheFirstErrorOnceAndStops) {
    for (const std::string& document : {std::string("<a><b></a><c/>"), std::string(""), std::string("<a>&nope;</a>"),
                                        std::string("<a>\n<b x=1/></a>"), std::string("not xml"),
                                        std::string("<a/><b/>")}) {
        Parsed parsed = parse(document);
        EXPECT_FALSE(parsed.ok) << document;
        ASSERT_FALSE(parsed.events.empty()) << document;
        EXPECT_EQ(parsed.events.back(), "E[" + parsed.error + "]") << document;
        EXPECT_EQ(std::count_if(parsed.events.begin(), parsed.events.end(),
                                [](const std::string& e) { return e.starts_with("E["); }),
                  1) << document;
    }
    Parsed mismatched = parse("<a>\n<b></a><c/>");
    EXPECT_NE(mismatched.error.find("line 2"), std::string::npos) << mismatched.error;
    EXPECT_EQ(std::count(mismatched.events.begin(), mismatched.events.end(), "<c>"), 0);
}

// Input-encoding failures reach the parser's error report; libxml2 prints nothing of its own.
TEST(XmlSaxParserTest, EncodingErrorsAreReportedThroughTheParserAlone) {
    const struct {
        const char* name;
        std::string document;
    } cases[] = {
        {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x82\xff\x82</a>"},
        {"EUC-JP", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xff\xfe\xfd</a>"},
        {"GB2312", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a>\xa1\xff\xff\xff</a>"},
        {"UTF-16 with a lone surrogate", std::string("\xff\xfe<\0a\0>\0\0\xd8<\0/\0a\0>\0", 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const Parsed parsed = parse(c.document);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(parsed.ok);
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(XmlSaxParserTest, EntityExpansionBombFails) {
    std::string document = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    std::string previous = "a";
    for (char name = 'b'; name <= 'k'; ++name) {
        document += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i) {
            document += "&" + previous + ";";
        }
        document += "\">";
        previous = std::string(1, name);
    }
    document += "]><r>&" + previous + ";</r>";
    XmlSaxParser parser(document);
    EXPECT_FALSE(parser.parse());
    EXPECT_NE(parser.error().find("ntit"), std::string::npos) << parser.error();
}

TEST(XmlSaxParserTest, DelegateCanAbortParsing) {
    class Aborter : public XmlSaxParser::Delegate {
    public:
        void didStartElement(XmlSaxParser& parser, const std::string& name, const XmlSaxParser::Attributes&) override {
            names.push_back(name);
            if (name == "stop") {
                parser.abortParsing();
            }
        }
        std::vector<std::string> names;
    } aborter;
    XmlSaxParser parser("<a><stop/><after/></a>");
    parser.setDelegate(&aborter);
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(parser.error(), "parsing aborted");
    EXPECT_EQ(aborter.names, (std::vector<std::string>{"a", "stop"}));

    XmlSaxParser withoutDelegate("<a>text</a>");
    EXPECT_TRUE(withoutDelegate.parse());
}

}  // namespace
