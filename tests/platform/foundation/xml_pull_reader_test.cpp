#include "XmlPullReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fnd::XmlPullReader;
using Type = XmlPullReader::NodeType;

// Every node of a document in a compact form: "<name a=v>", "<name/>", "</name>", "T[text]",
// "C[cdata]", "!c[comment]", "?[unknown]".
std::vector<std::string> nodesOf(XmlPullReader& reader) {
    std::vector<std::string> nodes;
    while (reader.read()) {
        switch (reader.nodeType()) {
        case Type::Element: {
            std::string node = "<" + reader.nodeName();
            for (std::size_t i = 0; i < reader.attributeCount(); ++i) {
                node += " " + reader.attributeName(i) + "=" + reader.attributeValue(i);
            }
            nodes.push_back(node + (reader.isEmptyElement() ? "/>" : ">"));
            break;
        }
        case Type::ElementEnd: nodes.push_back("</" + reader.nodeName() + ">"); break;
        case Type::Text: nodes.push_back("T[" + reader.nodeData() + "]"); break;
        case Type::CData: nodes.push_back("C[" + reader.nodeData() + "]"); break;
        case Type::Comment: nodes.push_back("!c[" + reader.nodeData() + "]"); break;
        case Type::Unknown: nodes.push_back("?[" + reader.nodeData() + "]"); break;
        case Type::None: nodes.push_back("none"); break;
        }
    }
    EXPECT_EQ(reader.nodeType(), Type::None);
    EXPECT_FALSE(reader.read()) << "stays at the end";
    return nodes;
}

std::vector<std::string> nodesOf(std::string_view document) {
    XmlPullReader reader(document);
    return nodesOf(reader);
}

using Nodes = std::vector<std::string>;

struct Case {
    const char* what;
    std::string document;
    Nodes expected;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(nodesOf(c.document), c.expected) << c.what;
    }
}

TEST(XmlPullReaderTest, ReportsWhiteSpaceTextOnlyFromThreeCharactersOn) {
    check({
        {"one blank", "<a> </a>", {"<a>", "</a>"}},
        {"two blanks", "<a>\r\n</a>", {"<a>", "</a>"}},
        {"three blanks", "<a>\n\t </a>", {"<a>", "T[\n\t ]", "</a>"}},
        {"one letter", "<a>x</a>", {"<a>", "T[x]", "</a>"}},
        {"two with a letter", "<a> x</a>", {"<a>", "T[ x]", "</a>"}},
        {"empty element", "<a></a>", {"<a>", "</a>"}},
        {"indented lines", "<r>\n  <a>1</a>\n</r>", {"<r>", "T[\n  ]", "<a>", "T[1]", "</a>", "</r>"}},
        {"text at the end", "<a/>tail", {"<a/>", "T[tail]"}},
    });
}

TEST(XmlPullReaderTest, ReadsElementsAttributesAndEmptyElements) {
    check({
        {"empty forms", "<a/><b /><c x='1'/>", {"<a/>", "<b/>", "<c x=1/>"}},
        {"attribute forms", "<p a=\"1\" b='two' c = \"3\" d=bare e>",
         {"<p a=1 b=two c=3 d=bare e=>"}},
        {"quotes inside values", "<p a='say \"hi\"' b=\"it's > fine\">", {"<p a=say \"hi\" b=it's > fine>"}},
        {"end tag with blanks", "<a></a >", {"<a>", "</a>"}},
        {"names keep case", "<LoginURL></loginurl>", {"<LoginURL>", "</loginurl>"}},
    });
    XmlPullReader reader("<domain name=\"CDMA\" value=\"realm.example\" name=\"again\"/>");
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.attribute("name"), "CDMA") << "the first of duplicates";
    EXPECT_EQ(reader.attribute("value"), "realm.example");
    EXPECT_EQ(reader.attribute("Value"), std::nullopt) << "names compare exactly";
    EXPECT_EQ(reader.attributeOrEmpty("expr"), "");
    EXPECT_EQ(reader.attributeName(7), "");
    EXPECT_EQ(reader.attributeValue(7), "");
    EXPECT_TRUE(reader.isEmptyElement());
}

TEST(XmlPullReaderTest, DecodesEntitiesInTextAndAttributesButNotInCData) {
    check({
        {"predefined", "<t>&lt;a&gt; &amp;amp; &quot;&apos;</t>", {"<t>", "T[<a> &amp; \"']", "</t>"}},
        {"numeric", "<t>&#65;&#x4e2d;&#X41;</t>", {"<t>", "T[A中A]", "</t>"}},
        {"left alone", "<t>&unknown; & x &#0; &#xD800; &#12a; &amp</t>",
         {"<t>", "T[&unknown; & x &#0; &#xD800; &#12a; &amp]", "</t>"}},
        {"attribute", "<u href=\"http://h/?a=1&amp;b=&#50;\"/>", {"<u href=http://h/?a=1&b=2/>"}},
        {"cdata", "<u><![CDATA[http://a/?x=1&amp;y=<2>]]></u>", {"<u>", "C[http://a/?x=1&amp;y=<2>]", "</u>"}},
    });
}

TEST(XmlPullReaderTest, ReportsDeclarationsCommentsAndDoctypes) {
    check({
        {"prolog", "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"v\">]><!-- a > b --><x/>",
         {"?[xml version=\"1.0\"]", "?[DOCTYPE x [<!ENTITY e \"v\">]]", "!c[ a > b ]", "<x/>"}},
    });
}

TEST(XmlPullReaderTest, ToleratesSloppyPages) {
    check({
        {"lone less-than", "<p>a < b <= c</p>", {"<p>", "T[a < b <= c]", "</p>"}},
        {"digit after less-than", "<p>1<2</p>", {"<p>", "T[1<2]", "</p>"}},
        {"tag left open", "<a <b>x</b>", {"<a>", "<b>", "T[x]", "</b>"}},
        {"stray characters in a tag", "<a = 'x y' / b=1>", {"<a b=1>"}},
        {"unterminated stray quote", "<a/><b 'x>", {"<a/>"}},
        {"unterminated attribute", "<a>t</a><b href=\"http://x", {"<a>", "T[t]", "</a>"}},
        {"unterminated tag", "<a>t</a><b", {"<a>", "T[t]", "</a>"}},
        {"unterminated end tag", "<a>t</a", {"<a>", "T[t]"}},
        {"unterminated comment", "<a/><!-- open", {"<a/>"}},
        {"unterminated cdata", "<a/><![CDATA[ open", {"<a/>"}},
        {"unterminated doctype", "<a/><!DOCTYPE [ <", {"<a/>"}},
        {"only text", "hello", {"T[hello]"}},
        {"nothing", "", {}},
        {"lone marks", "<", {"T[<]"}},
        {"brackets", "<<<>>>", {"T[<<<>>>]"}},
        {"slash in name", "<a/b>", {"<a/b>"}},
        {"nul bytes", std::string("<a>\0\0\0</a>", 10), {"<a>", std::string("T[\0\0\0]", 6), "</a>"}},
    });
}

TEST(XmlPullReaderTest, NeverLoopsOnArbitraryBytes) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes += "<!/?='\"&;> \n]-x"[(i * 7919 + i / 13) % 16];
    }
    for (std::size_t length = 0; length <= bytes.size(); length += 97) {
        XmlPullReader reader(std::string_view(bytes).substr(0, length));
        std::size_t reads = 0;
        while (reader.read()) {
            ASSERT_LE(++reads, length) << "at most one node per byte";
        }
    }
}

// Hostile documents of a mebibyte (one opening repeated, 100,000 levels of nesting) are read
// through once: what each gives is counted.
TEST(XmlPullReaderTest, ReadsLargeHostileDocumentsThrough) {
    constexpr std::size_t kSize = 1024 * 1024;
    auto repeated = [](std::string_view unit, std::size_t size) {
        std::string text;
        while (text.size() < size) text += unit;
        return text;
    };
    struct Case {
        const char* name;
        std::string document;
        std::size_t nodes;
        std::size_t dataBytes;  // of text nodes
    };
    const std::vector<Case> cases = {
        {"ampersands", repeated("&", kSize) + ";", 1, kSize + 1},
        {"unfinished references", repeated("&#1", kSize), 1, kSize + 2},
        {"open elements", repeated("<a>", kSize), (kSize + 2) / 3, 0},
        {"100,000 levels", repeated("<a>", 300'000) + repeated("</a>", 400'000), 200'000, 0},
        {"unterminated comment", "<x/><!--" + repeated("-", kSize), 1, 0},
        {"unterminated attribute", "<x/><a b=\"" + repeated("c", kSize), 1, 0},
        {"less-than signs", repeated("<", kSize), 1, kSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlPullReader reader(c.document);
        std::size_t nodes = 0;
        std::size_t dataBytes = 0;
        while (reader.read()) {
            ++nodes;
            if (reader.nodeType() == Type::Text) dataBytes += reader.nodeData().size();
        }
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(dataBytes, c.dataBytes);
    }
}

// A WISPr reply cut out of a portal page, read the way the login reads it.
TEST(XmlPullReaderTest, ReadsAWisprBlock) {
    const std::string block =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<WISPAccessGatewayParam xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<Redirect>\n<MessageType>100</MessageType>\n<ResponseCode>0</ResponseCode>\n"
        "<LoginURL><![CDATA[https://portal/login?a=1&b=2]]></LoginURL>\n<LocationName>\xC9\xCF\xBA\xA3</LocationName>\n"
        "</Redirect>\n</WISPAccessGatewayParam>";
    XmlPullReader reader(block);
    Nodes nodes = nodesOf(reader);
    EXPECT_EQ(nodes, (Nodes{"?[xml version=\"1.0\" encoding=\"UTF-8\"]",
                            "<WISPAccessGatewayParam xmlns:xsi=http://www.w3.org/2001/XMLSchema-instance>",
                            "<Redirect>", "<MessageType>", "T[100]", "</MessageType>", "<ResponseCode>", "T[0]",
                            "</ResponseCode>", "<LoginURL>", "C[https://portal/login?a=1&b=2]", "</LoginURL>",
                            "<LocationName>", "T[\xC9\xCF\xBA\xA3]", "</LocationName>", "</Redirect>",
                            "</WISPAccessGatewayParam>"}));
}

// Input pulled through the file-reading interface, handed out a few bytes at a time.
TEST(XmlPullReaderTest, ReadsThroughTheReadCallback) {
    class MemoryFile : public XmlPullReader::ReadCallback {
    public:
        explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
        int read(void* buffer, int sizeToRead) override {
            std::size_t count = std::min<std::size_t>({static_cast<std::size_t>(sizeToRead), 3, bytes_.size() - at_});
            std::memcpy(buffer, bytes_.data() + at_, count);
            at_ += count;
            return static_cast<int>(count);
        }
        int size() override { return static_cast<int>(bytes_.size()); }

    private:
        std::string bytes_;
        std::size_t at_ = 0;
    };
    MemoryFile file(
        "<map><province id=\"bj\" name=\"Beijing\"><domain name=\"PHS\" value=\"phs.bj\"/>"
        "<domain name=\"CDMA\" value=\"cdma.bj\"><pattern expr=\"^1[0-9]{10}$\"/></domain></province></map>");
    XmlPullReader reader(file);
    EXPECT_EQ(nodesOf(reader), (Nodes{"<map>", "<province id=bj name=Beijing>", "<domain name=PHS value=phs.bj/>",
                                      "<domain name=CDMA value=cdma.bj>", "<pattern expr=^1[0-9]{10}$/>",
                                      "</domain>", "</province>", "</map>"}));
}

}  // namespace
