// The XML entity codec the WISPr client reads element values with.

#include "BRQXmlCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlCodecTest, DecodesThePredefinedEntitiesInTableOrder) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    const Case cases[] = {
        {"", ""},
        {"no references here", "no references here"},
        {"a&amp;b&quot;c&apos;d&gt;e&lt;f", "a&b\"c'd>e<f"},
        {"&amp;lt;", "<"},          // the "&" made by the first replacement is read again
        {"&amp;amp;", "&amp;"},     // but "&amp;" is replaced only once
        {"&#38; &nbsp; &AMP;", "&#38; &nbsp; &AMP;"},
        {"&lt;&lt", "<&lt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BRQXmlCodec::xmlDecode(c.text), c.decoded);
    }
}

TEST(XmlCodecTest, EncodesAmpersandFirst) {
    EXPECT_EQ(BRQXmlCodec::xmlEncode(""), "");
    EXPECT_EQ(BRQXmlCodec::xmlEncode("<a href=\"x?y=1&z='2'\">"), "&lt;a href=&quot;x?y=1&amp;z=&apos;2&apos;&quot;&gt;");
}

TEST(XmlCodecTest, EncodingThenDecodingGivesTheTextBack) {
    for (const std::string text : {"plain", "<tag attr=\"v\">&'</tag>", "&amp; stays &amp;", "&amp", "a&b&c"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(BRQXmlCodec::xmlDecode(BRQXmlCodec::xmlEncode(text)), text);
    }
}

}  // namespace
