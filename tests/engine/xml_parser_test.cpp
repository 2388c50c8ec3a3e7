#include <gtest/gtest.h>

#include <string>

#include "CHashMap.h"
#include "XMLParserEngin.h"
#include "fixtures/RulesFiles.h"
#include "TemporaryHome.h"

namespace engine_test {
namespace {

TEST(XmlParserTest, WalksElementsAndReadsTextsAndAttributes)
{
    XMLParserEngin xml;
    ASSERT_TRUE(xml.XMLInterLoad("<first/>"));
    ASSERT_TRUE(xml.XMLInterLoad(R"(<root a="1"><one>text</one><empty></empty>tail<two>x</two></root>)"));
    ASSERT_EQ(0, xml.ParserL());
    NBElement root = xml.GetRootElement();
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("root", XMLParserEngin::GetElementID(root));
    EXPECT_EQ(IKS_TAG, XMLParserEngin::GetType(root));
    EXPECT_STREQ("1", XMLParserEngin::GetAttriute(root, "a"));
    EXPECT_EQ(nullptr, XMLParserEngin::GetAttriute(root, "b"));

    NBElement one = XMLParserEngin::FirstChildElement(root);
    EXPECT_STREQ("one", XMLParserEngin::GetElementID(one));
    EXPECT_STREQ("text", XMLParserEngin::GetElementText(one));
    NBElement empty = XMLParserEngin::GetNextElement(one);
    EXPECT_STREQ("empty", XMLParserEngin::GetElementID(empty));
    EXPECT_STREQ("two", XMLParserEngin::GetElementID(XMLParserEngin::GetNextElement(empty)));
    EXPECT_EQ(nullptr, XMLParserEngin::GetNextElement(XMLParserEngin::GetNextElement(empty)));

    EXPECT_STREQ("text", XMLParserEngin::GetData(root, "one"));
    EXPECT_EQ(nullptr, XMLParserEngin::GetData(root, "empty"));
    EXPECT_EQ(nullptr, XMLParserEngin::GetData(root, "missing"));
    EXPECT_EQ(XMLParserEngin::GetNextElement(empty), XMLParserEngin::FindChildElement(root, "two"));
    EXPECT_STREQ("<two>x</two>", XMLParserEngin::GetRawData(XMLParserEngin::FindChildElement(root, "two")));
}

TEST(XmlParserTest, TextThatIsNotWellFormedLeavesNoRoot)
{
    for (const char* text : {"<a><b></a>", "<a>", "", "plain text", "<a x='1></a>", "<a/><b/>", "<a></a><b>x</b>"}) {
        SCOPED_TRACE(text);
        XMLParserEngin xml;
        xml.XMLInterLoad(text);
        xml.ParserL();
        EXPECT_EQ(nullptr, xml.GetRootElement());
    }
    XMLParserEngin nothingLoaded;
    EXPECT_NE(0, nothingLoaded.ParserL());
    EXPECT_EQ(nullptr, nothingLoaded.GetRootElement());
}

TEST(XmlParserTest, FilesLoadAndSave)
{
    test_support::TemporaryHome home;
    writeFile(home.path("in.xml"), "<doc><v>1</v></doc>");
    XMLParserEngin xml;
    EXPECT_FALSE(xml.XMLFileLoad(home.path("missing.xml").c_str()));
    EXPECT_EQ(-1, xml.SaveToFile(home.path("none.xml").c_str()));  // no tree yet
    ASSERT_TRUE(xml.XMLFileLoad(home.path("in.xml").c_str()));
    ASSERT_EQ(0, xml.ParserL());
    EXPECT_EQ(0, xml.SaveToFile(home.path("out.xml").c_str()));
    EXPECT_EQ("<doc><v>1</v></doc>", readFile(home.path("out.xml")));
    EXPECT_EQ(-1, xml.SaveToFile(home.path("no/such/folder.xml").c_str()));

    xml.Reuse();
    EXPECT_EQ(nullptr, xml.GetRootElement());
}

TEST(HashMapTest, KeepsUniqueKeysInByteOrder)
{
    CHashMap map;
    EXPECT_EQ(0, map.Add("zeta", "1"));
    EXPECT_EQ(0, map.Add("Alpha", "2"));
    EXPECT_EQ(0, map.Add("beta", "3"));
    EXPECT_EQ(-1, map.Add("beta", "changed"));

    std::string value;
    EXPECT_EQ(0, map.GetValue("beta", value));
    EXPECT_EQ("3", value);
    EXPECT_EQ(-1, map.SetValue("gamma", "4"));
    EXPECT_FALSE(map.IsExists("gamma"));
    EXPECT_EQ(0, map.SetValue("zeta", "5"));

    std::string key;
    EXPECT_EQ(0, map.GetKeyValue(0, key, value));
    EXPECT_EQ("Alpha", key);  // capitals sort first
    EXPECT_EQ(0, map.GetKeyValue(2, key, value));
    EXPECT_EQ("zeta", key);
    EXPECT_EQ("5", value);
    EXPECT_EQ(-1, map.GetKeyValue(3, key, value));
    EXPECT_EQ(-1, map.GetKeyValue(-1, key, value));

    map.Remove("Alpha");
    map.Remove("missing");
    EXPECT_EQ(2, map.GetCount());
    EXPECT_EQ(-1, map.GetValue("Alpha", value));
    map.RemoveAll();
    EXPECT_EQ(0, map.GetCount());
}

}  // namespace
}  // namespace engine_test
