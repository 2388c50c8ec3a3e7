#include "IrrMemFile.h"
#include "ProvinceMapper.h"

#include "DataTestHome.h"

#include "FileManager.h"
#include "Regex.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

using core_test::DataTestHome;

// Loads the deployment's own settings (the realms) and forgets any province table of an earlier test.
class ProvinceMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
        ProvinceMapper::FreeInstance();
    }
    void TearDown() override { ProvinceMapper::FreeInstance(); }

    void writeDocumentsMap(const std::string& xml) {
        ASSERT_TRUE(fnd::FileManager::writeAtomically(home.documents("pmap.xml"), xml));
    }

    DataTestHome home;
};

struct MappingCase {
    const char* name;
    const char* sid;     // nullptr: no mapping
    const char* domain;
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class MapProviceTable : public ProvinceMapperTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(MapProviceTable, MapsNameOverTheBundledMap) {
    const MappingCase& c = GetParam();
    std::optional<fnd::Value> result = ProvinceMapper::sharedManager().MapProvice(c.name);
    if (c.sid == nullptr) {
        EXPECT_FALSE(result.has_value()) << result->description();
        return;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["sid"].string(), c.sid);
    EXPECT_EQ((*result)["domain"].string(), c.domain);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MapProviceTable,
    ::testing::Values(
        // time cards, whatever the table holds
        MappingCase{"CH123456789", "qg", "card.corvanta.example"},
        MappingCase{"ch123456789", "qg", "card.corvanta.example"},
        MappingCase{"cH123456789", "qg", "card.corvanta.example"},
        MappingCase{"W12345678901", "qg", "card.corvanta.example"},
        MappingCase{"w12345678901", "qg", "card.corvanta.example"},
        MappingCase{"CH12345678", nullptr, nullptr},
        MappingCase{"CH1234567890", nullptr, nullptr},
        MappingCase{"W1234567890", nullptr, nullptr},
        MappingCase{"XCH123456789", nullptr, nullptr},
        // fixed-line accounts: "0", 10 to 12 characters, province patterns in file order
        MappingCase{"01012345678", "bj", "phs.bj.corvanta.example"},
        MappingCase{"02012345678", "gd", "phs.gd.corvanta.example"},
        MappingCase{"031112345678", "he", "phs.he.corvanta.example"},
        MappingCase{"03111234567", "he", "phs.he.corvanta.example"},
        MappingCase{"08981234567", "hi", "phs.hi.corvanta.example"},
        MappingCase{"08911234567", "xz", "phs.xz.corvanta.example"},
        MappingCase{"0101234567", nullptr, nullptr},
        MappingCase{"010123456", nullptr, nullptr},
        MappingCase{"0101234567890", nullptr, nullptr},
        // the operator's mobile numbers: "1", 11 characters, province patterns
        MappingCase{"13301234567", "bj", "cdma.bj.corvanta.example"},
        MappingCase{"15326123456", "sh", "cdma.sh.corvanta.example"},
        MappingCase{"18099123456", "xj", "cdma.xj.corvanta.example"},
        MappingCase{"18969123456", "hi", "cdma.hi.corvanta.example"},
        // other mobile numbers: the default mobile realm
        MappingCase{"13812345678", "zx", "cdma.corvanta.example"},
        MappingCase{"14512345678", "zx", "cdma.corvanta.example"},
        MappingCase{"18212345678", "zx", "cdma.corvanta.example"},
        // no realm
        MappingCase{"17712345678", nullptr, nullptr},
        MappingCase{"1|312345678", nullptr, nullptr},
        MappingCase{"12345678901", nullptr, nullptr},
        MappingCase{"1331234567", nullptr, nullptr},
        MappingCase{"user@example", nullptr, nullptr},
        MappingCase{"", nullptr, nullptr}));

TEST(ProvinceMapperClassTest, FixedPatternsClassifyMobileAndTimeCardNumbers) {
    for (const char* name : {"13012345678", "14012345678", "15012345678", "18912345678"}) {
        EXPECT_TRUE(ProvinceMapper::IsMobile(name)) << name;
        EXPECT_TRUE(ProvinceMapper::IsMobileWithUtf8(name)) << name;
    }
    for (const char* name : {"1|012345678", "12012345678", "1301234567", "130123456789", " 13012345678", "1301234567a"}) {
        EXPECT_FALSE(ProvinceMapper::IsMobile(name)) << name;
    }
    for (const char* name : {"CH000000000", "Ch999999999", "W00000000000", "w99999999999"}) {
        EXPECT_TRUE(ProvinceMapper::IsTimeCard(name)) << name;
        EXPECT_TRUE(ProvinceMapper::IsTimeCardWithUtf8(name)) << name;
    }
    for (const char* name : {"CX123456789", "CH12345678a", "W123456789012", "H123456789", "CH123456789\n"}) {
        EXPECT_FALSE(ProvinceMapper::IsTimeCard(name)) << name;
    }
    EXPECT_FALSE(ProvinceMapper::IsMobileWithUtf8(nullptr));
    EXPECT_FALSE(ProvinceMapper::IsTimeCardWithUtf8(nullptr));
}

TEST_F(ProvinceMapperTest, BundledMapListsEveryProvinceThenTheTwoNationalEntries) {
    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    std::vector<std::string> sids = mapper.sidArray();
    ASSERT_EQ(sids.size(), 33u);
    EXPECT_EQ(sids.front(), "bj");
    EXPECT_EQ(sids[31], "qg");
    EXPECT_EQ(sids[32], "zx");
    EXPECT_EQ(mapper.provinces().at("hl"), "黑龙江");
    EXPECT_EQ(mapper.provinces().size(), 33u);
    // The national entries carry the realms that the fixed rules give.
    const fnd::Settings& settings = fnd::Settings::shared();
    EXPECT_EQ(mapper.GetDomainWithSidPHS("qg"), settings.string("realm.timeCard"));
    EXPECT_EQ(mapper.GetDomainWithSidCDMA("zx"), settings.string("realm.defaultMobile"));
    // Every operator mobile number belongs to exactly one province.
    for (int code = 0; code < 100; ++code) {
        const std::string number = "133" + std::string(code < 10 ? "0" : "") + std::to_string(code) + "123456";
        EXPECT_TRUE(mapper.IsCorvantaMobile(number)) << number;
    }
}

TEST_F(ProvinceMapperTest, RealmsOfAProvinceId) {
    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    EXPECT_EQ(mapper.GetDomainWithSidPHS("sc"), "phs.sc.corvanta.example");
    EXPECT_EQ(mapper.GetDomainWithSidCDMA("sc"), "cdma.sc.corvanta.example");
    EXPECT_EQ(mapper.GetDomainWithSidPHS(""), std::nullopt);
    EXPECT_EQ(mapper.GetDomainWithSidCDMA(""), std::nullopt);
    EXPECT_EQ(mapper.GetDomainWithSidCDMA("xx"), std::nullopt);
    EXPECT_EQ(mapper.GetDomainWithSidPHS("SC"), std::nullopt);
}

TEST_F(ProvinceMapperTest, OperatorMobileNumbersAreThoseOfSomeProvincePattern) {
    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    EXPECT_TRUE(mapper.IsCorvantaMobile("18912345678"));
    EXPECT_FALSE(mapper.IsCorvantaMobile("13812345678"));
    EXPECT_FALSE(mapper.IsCorvantaMobile("1891234567"));
    EXPECT_FALSE(mapper.IsCorvantaMobile("189123456789"));
}

constexpr const char* kTwoProvinces = R"(<?xml version="1.0"?>
<map>
  <!-- two provinces whose patterns overlap -->
  <province id="aa" name="甲">
    <domain name="PHS" value="phs.aa"><pattern expr="123"/></domain>
    <domain name="CDMA" value="cdma.aa"><pattern expr="^1335"/></domain>
  </province>
  <province id="bb" name="乙">
    <domain name="PHS" value="phs.bb"><pattern expr="^010"/></domain>
    <domain name="CDMA" value="cdma.bb"><pattern expr="^133"/></domain>
  </province>
</map>
)";

TEST_F(ProvinceMapperTest, EarlierProvinceWinsAndUnanchoredPatternsMatchAnywhere) {
    writeDocumentsMap(kTwoProvinces);
    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    EXPECT_EQ((*mapper.MapProvice("01012312345"))["sid"].string(), "aa");
    EXPECT_EQ((*mapper.MapProvice("01099999999"))["sid"].string(), "bb");
    EXPECT_EQ((*mapper.MapProvice("13355555555"))["domain"].string(), "cdma.aa");
    EXPECT_EQ((*mapper.MapProvice("13399999999"))["domain"].string(), "cdma.bb");
    // A time card maps to the national entry even though this table has none.
    EXPECT_EQ((*mapper.MapProvice("CH123456789"))["sid"].string(), "qg");
}

TEST_F(ProvinceMapperTest, DocumentsMapWithoutProvinceLeavesTheBundledTableInForce) {
    writeDocumentsMap("<map><!-- nothing --></map>");
    EXPECT_EQ(ProvinceMapper::sharedManager().sidArray().size(), 33u);
    ProvinceMapper::FreeInstance();
    writeDocumentsMap("not xml at all");
    EXPECT_EQ(ProvinceMapper::sharedManager().sidArray().size(), 33u);
}

TEST_F(ProvinceMapperTest, ReloadReplacesTheWholeTable) {
    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    ASSERT_EQ((*mapper.MapProvice("01012345678"))["sid"].string(), "bj");
    writeDocumentsMap(kTwoProvinces);
    mapper.LoadXmlFile();
    EXPECT_EQ(mapper.sidArray(), (std::vector<std::string>{"aa", "bb"}));
    EXPECT_EQ(mapper.provinces(), (std::map<std::string, std::string>{{"aa", "甲"}, {"bb", "乙"}}));
    EXPECT_EQ((*mapper.MapProvice("01099999999"))["sid"].string(), "bb");
    EXPECT_EQ(mapper.GetDomainWithSidPHS("bj"), std::nullopt);
    EXPECT_FALSE(mapper.IsCorvantaMobile("18912345678"));
}

// The mapping of every fixed-line and mobile name of a wide sweep, as the shared table gives it,
// against the rule worked out afresh from the bundled file: the first province (in file order)
// with a pattern that finds a match, each pattern compiled here and searched in full.
TEST_F(ProvinceMapperTest, KeptPatternsMapEveryNameAsTheRuleOverTheFileDoes) {
    const std::string bundled = std::string(TIVORO_BUNDLE_DIR) + "/pmap.xml";
    const std::vector<ProvinceMapper::Province> provinces = ProvinceMapper::ReadProvincesFromFile(bundled);
    ASSERT_FALSE(provinces.empty());
    struct Row {
        const ProvinceMapper::Province* province;
        std::vector<fnd::Regex> phs, cdma;
    };
    std::vector<Row> rows;
    for (const auto& province : provinces) {
        Row row{&province, {}, {}};
        for (const auto& pattern : province.phsPatterns) row.phs.emplace_back(pattern);
        for (const auto& pattern : province.cdmaPatterns) row.cdma.emplace_back(pattern);
        rows.push_back(std::move(row));
    }
    auto firstMatch = [&](const std::string& name, bool fixedLine) -> std::optional<std::pair<std::string, std::string>> {
        for (const Row& row : rows) {
            for (const fnd::Regex& pattern : fixedLine ? row.phs : row.cdma) {
                if (pattern.search(name)) {
                    return std::pair{row.province->id, fixedLine ? row.province->phsRealm : row.province->cdmaRealm};
                }
            }
        }
        return std::nullopt;
    };

    std::vector<std::string> names;
    for (int prefix = 100; prefix <= 199; ++prefix) {
        for (int block = 0; block < 100; block += 3)
            names.push_back(std::to_string(prefix) + (block < 10 ? "0" : "") + std::to_string(block) + "123456");
    }
    for (int area = 10; area <= 999; area += 7)
        names.push_back("0" + std::to_string(area) + (area < 100 ? "12345678" : "1234567"));

    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    std::set<std::string> reached;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::optional<fnd::Value> result = mapper.MapProvice(name);
        const auto expected = firstMatch(name, name[0] == '0');
        if (expected) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ((*result)["sid"].string(), expected->first);
            EXPECT_EQ((*result)["domain"].string(), expected->second);
            reached.insert(expected->first);
        } else if (result) {
            EXPECT_EQ((*result)["sid"].string(), ProvinceMapper::kDefaultMobileSid);
            EXPECT_TRUE(ProvinceMapper::IsMobile(name));
        }
        EXPECT_EQ(mapper.IsCorvantaMobile(name), name[0] == '1' && firstMatch(name, false).has_value());
    }
    EXPECT_GE(reached.size(), provinces.size() / 2) << "the sweep should reach most provinces' patterns";
}

TEST(ProvinceMapperParseTest, ReadsOnlyWhatTheFormatDefines) {
    const char* xml = R"(<root>
  <province id="p1" name="一">
    text between
    <domain name="WLAN" value="ignored"><pattern expr="^0"/></domain>
    <pattern expr="outside a domain"/>
    <domain name="PHS" value="phs.p1"/>
    <domain name="CDMA" value="cdma.p1">
      <pattern expr="^133"/><pattern/><other expr="no"/><pattern expr="^153"/>
    </domain>
  </province>
  <province id="p2"></province>
  <province name="no id"><domain name="PHS" value="x"/></province>
  <province id="long" name="too long id"></province>
  <province id="p3" name="这个名字太长了不能存"></province>
  <province id="p4"><domain name="CDMA" value="a-realm-that-is-longer-than-31-bytes"/></province>
  <province id="p5" name="五"><domain name="PHS" value="phs.p5"/></province>
  <province id="p6" name="never ended">
)";
    std::vector<ProvinceMapper::Province> provinces = ProvinceMapper::ParseProvinces(xml);
    ASSERT_EQ(provinces.size(), 3u);
    const ProvinceMapper::Province& p1 = provinces[0];
    EXPECT_EQ(p1.id, "p1");
    EXPECT_EQ(p1.name, "一");
    EXPECT_EQ(p1.phsRealm, "phs.p1");
    EXPECT_TRUE(p1.phsPatterns.empty());
    EXPECT_EQ(p1.cdmaRealm, "cdma.p1");
    EXPECT_EQ(p1.cdmaPatterns, (std::vector<std::string>{"^133", "^153"}));
    EXPECT_EQ(provinces[1].id, "p2");
    EXPECT_EQ(provinces[1].name, "");
    EXPECT_EQ(provinces[2].id, "p5");
}

TEST(ProvinceMapperParseTest, LongestValuesThatFitAreKept) {
    const std::string realm(31, 'r');
    const std::string pattern = "^" + std::string(126, '1');
    const std::string xml = "<province id=\"abc\" name=\"一二三四五\"><domain name=\"PHS\" value=\"" + realm +
                            "\"><pattern expr=\"" + pattern + "\"/></domain></province>" +
                            "<province id=\"def\"><domain name=\"PHS\" value=\"x\"><pattern expr=\"^" +
                            std::string(127, '1') + "\"/></domain></province>";
    std::vector<ProvinceMapper::Province> provinces = ProvinceMapper::ParseProvinces(xml);
    ASSERT_EQ(provinces.size(), 1u);
    EXPECT_EQ(provinces[0].name, "一二三四五");
    EXPECT_EQ(provinces[0].phsRealm, realm);
    EXPECT_EQ(provinces[0].phsPatterns, std::vector<std::string>{pattern});
}

TEST(IrrMemFileTest, HandsOutTheBufferInPiecesFromItsPosition) {
    const std::string text = "<a>0123456789</a>";
    IrrMemFile file(text);
    EXPECT_EQ(file.size(), static_cast<int>(text.size()));
    char buffer[32] = {};
    EXPECT_EQ(file.read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "<a>01");
    EXPECT_EQ(file.read(buffer, 32), static_cast<int>(text.size()) - 5);
    EXPECT_EQ(std::string(buffer, text.size() - 5), "23456789</a>");
    EXPECT_EQ(file.read(buffer, 32), 0);
    EXPECT_EQ(file.read(buffer, -1), 0);
    EXPECT_EQ(file.size(), static_cast<int>(text.size()));
}

}  // namespace
