#include <gtest/gtest.h>

#include <string>

#include "ParsedTreeShape.h"
#include "XMLParserEngin.h"
#include "XmlShape.h"

namespace engine_test {
namespace {

// The measure reads a text as the parser does: what quoted values, comments, CDATA sections,
// processing instructions, declarations and entity references hold counts exactly when the parser
// builds it, and where the parser stops at a fault the measure stops too. Each text the parser
// takes yields a tree of the very shape measured.
TEST(XmlShapeTest, MeasuresWhatTheParserBuilds)
{
    const struct Case {
        const char* name;
        std::string text;
        std::size_t mostAttributes;
        std::size_t deepestNesting;
        std::size_t elements;
        bool parses;
    } cases[] = {
        {"a rules document", R"(<?xml version="1.0"?><rules version="1" ID="2"><a><ssid>x</ssid></a></rules>)", 2, 3, 3,
         true},
        {"quoted values hold markup", R"(<r a="<s b='1' c='2'>" d='/>' e="&lt;" f='=='/>)", 4, 1, 1, true},
        {"a tag's end is no attribute's", R"(<r a='1'><s b='1' c='2' /><t/></r>)", 2, 2, 3, true},
        {"blanks around the equals sign", R"(<r a = '1' b= "2"	c	=	'3'/>)", 3, 1, 1, true},
        {"an attribute's name runs to its equals sign", R"(<r a>b='1' c/>d="2"/>)", 2, 1, 1, true},
        {"nesting counts the deepest element, empty ones too", "<r><a><b/></a><c>t</c></r>", 0, 3, 4, true},
        {"a comment hides tags", "<r><!-- <s a='1' b='2'/> --></r>", 0, 1, 1, true},
        {"a comment ends at its first -->", "<r><!-- a -> b - > --><s a='1'/></r>", 1, 2, 2, true},
        {"a CDATA section hides tags", "<r><![CDATA[<s a='1' b='2'/>]]></r>", 0, 1, 1, true},
        {"]]]> does not end a CDATA section", "<r><![CDATA[ ]]]> <s a='1'/> ]]><t b='1' c='2'/></r>", 2, 2, 2, true},
        {"an instruction ends at its first >", "<r><?p > <s a='1' b='2'/> ?></r>", 2, 2, 2, true},
        {"a declaration ends at its first >", R"(<r><!DOCTYPE x ">" <s a='1'/>></r>)", 1, 2, 2, true},
        {"an entity reference runs to its semicolon", "<r>&<s a=';<t b='1' c='2'/></r>", 2, 2, 2, true},
        {"UTF-8 names and text", "<r a\xC3\xA9='1'>\xE2\x82\xAC<s\xC3\xBC b='\xC3\xA9' c='2'/></r>", 2, 2, 2, true},
        // The parser passes over the UTF-8 character and takes the '=' for the name's start.
        {"a name that starts with a UTF-8 character runs to the next equals sign",
         "<r \xC3\xA9='1'><s b='2' c='3'/></r>", 2, 1, 1, false},
        {"an unfinished tag's attributes count", "<r a='1' b='2' c='3'", 3, 0, 0, false},
        {"the measure stops at a broken comment", "<r><!-x <s a='1' b='2'/></r>", 0, 1, 1, false},
        {"the measure stops at a long entity", "<r>&abcdefgh;<s a='1'/></r>", 0, 1, 1, false},
        {"the measure stops at an unquoted value", "<r a=1 b='2' c='3'/>", 0, 0, 0, false},
        {"the text ends at a NUL", std::string("<r/>") + '\0' + "<s a='1' b='2'/>", 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlShape shape = XmlShape::of(c.text);
        EXPECT_EQ(shape.mostAttributes, c.mostAttributes);
        EXPECT_EQ(shape.deepestNesting, c.deepestNesting);
        EXPECT_EQ(shape.elements, c.elements);

        XMLParserEngin parser;
        parser.XMLInterLoad(c.text.c_str());
        parser.ParserL();
        ASSERT_EQ(parser.GetRootElement() != nullptr, c.parses);
        if (!c.parses) continue;
        XmlShape tree;
        test_support::measureTree(parser.GetRootElement(), 1, tree);
        EXPECT_EQ(tree.mostAttributes, shape.mostAttributes);
        EXPECT_EQ(tree.deepestNesting, shape.deepestNesting);
        EXPECT_EQ(tree.elements, shape.elements);
    }
}

}  // namespace
}  // namespace engine_test
