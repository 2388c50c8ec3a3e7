/*
 * Checks CProtocolParser on reply bodies that open with a two-character action code followed by an
 * XML message document. ProcessResponse uses the code to pick which table it fills, returns 0 or
 * -1, and changes the caller's state only for the push (03) and profile (05) codes. The table
 * cases cover which elements are kept, and separate tests cover clearing after failure, login and
 * registration checks, and the upgrade table's required fields. Tables are read back through
 * contents() into a std::map, so key order does not matter in comparisons.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "CHashMap.h"
#include "CProtocolParser.h"

namespace engine_test {
namespace {

using Table = std::map<std::string, std::string>;

// Reads entries by index until GetKeyValue stops returning 0; a repeated key would keep only its
// last value in the map.
Table contents(const CHashMap& table)
{
    Table result;
    std::string key;
    std::string value;
    for (int i = 0; table.GetKeyValue(i, key, value) == 0; ++i) result[key] = value;
    return result;
}

// Builds a well-formed reply with the action code directly before the XML head and no line breaks.
std::string reply(const std::string& code, const std::string& children)
{
    return code + "<?xml version=\"1.0\" encoding=\"utf-8\"?><message>" + children + "</message>";
}

// Passes the length as an int, matching the parser's interface.
int process(CProtocolParser& parser, TOperationState& state, const std::string& body)
{
    return parser.ProcessResponse(state, body.data(), static_cast<int>(body.size()));
}

// Which of the parser's tables a reply fills.
enum class Kind { Login, Register, Push, Profile, Upgrade, Base };

CHashMap& tableOf(const CProtocolParser& parser, Kind kind)
{
    switch (kind) {
        case Kind::Login: return *parser.GetUserLoginMsg();
        case Kind::Register: return *parser.GetRegisterMsg();
        case Kind::Push: return *parser.GetPushMessage();
        case Kind::Profile: return *parser.GetProfileMessage();
        case Kind::Upgrade: return *parser.GetUpgradeMsg();
        case Kind::Base: return *parser.GetBaseMsg();
    }
    // Not reached for the listed Kind values; it keeps every path returning a table.
    return *parser.GetBaseMsg();
}

// One reply body with the table it should fill, the return value, the state the parser leaves, and
// the exact table contents.
struct ReplyCase {
    const char* name;
    std::string body;
    Kind kind;
    int result;
    // Each test starts from EUpgradeAppConfig, so any other value here shows that the parser
    // changed the state.
    TOperationState stateAfter;  // from EUpgradeAppConfig
    Table table;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTableTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTableTest, FillsTheTableOfItsCodeAndSetsTheState)
{
    const ReplyCase& c = GetParam();
    CProtocolParser parser;
    TOperationState state = EUpgradeAppConfig;
    EXPECT_EQ(process(parser, state, c.body), c.result);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(contents(tableOf(parser, c.kind)), c.table);
}

const std::string kVersionFields =
    "<code>0</code><msg>ok</msg><type>1</type><url>http://u/p</url><version>1000</version>"
    "<appurl>http://a/app.zip</appurl><dataurl>http://d/rules.dat?v=2</dataurl>";

// Elements are kept only from <code> on (except push, which keys on <text>), empty and nested
// elements are skipped, the first of duplicate names wins, and a missing code, a broken or
// truncated document, or a bare code gives -1 and an empty table; codes 03 and 05 set the state
// even on failure.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTableTest,
    testing::Values(
        ReplyCase{"VersionCheck", reply("08", kVersionFields), Kind::Upgrade, 0, EUpgradeAppConfig,
                  {{"code", "0"}, {"msg", "ok"}, {"type", "1"}, {"url", "http://u/p"}, {"version", "1000"},
                   {"appurl", "http://a/app.zip"}, {"dataurl", "http://d/rules.dat?v=2"}}},
        ReplyCase{"LoginWithSession", reply("01", "<code>0</code><msg>ok</msg><sessionid>S1</sessionid>"), Kind::Login,
                  0, EUpgradeAppConfig, {{"code", "0"}, {"msg", "ok"}, {"sessionid", "S1"}}},
        ReplyCase{"Registration", reply("02", "<code>0</code><msg>ok</msg><cid>77-ABCDEF</cid>"), Kind::Register, 0,
                  EUpgradeAppConfig, {{"code", "0"}, {"msg", "ok"}, {"cid", "77-ABCDEF"}}},
        ReplyCase{"PushMessageAnchoredAtText", reply("03", "<title>t</title><text>hello</text><from>ops</from>"),
                  Kind::Push, 0, EPushMessage, {{"text", "hello"}, {"from", "ops"}}},
        ReplyCase{"PushMessageWithoutTextStillSetsTheState", reply("03", "<code>0</code>"), Kind::Push, -1,
                  EPushMessage, {}},
        ReplyCase{"ProfileSetsTheState", reply("05", "<code>0</code><ssid>Lounge</ssid>"), Kind::Profile, 0,
                  EGetProfile, {{"code", "0"}, {"ssid", "Lounge"}}},
        ReplyCase{"BrokenProfileStillSetsTheState", "05<message><code>0</code>", Kind::Profile, -1, EGetProfile, {}},
        ReplyCase{"OtherCodeGoesToTheGeneralTable", reply("04", "<code>0</code><msg>alive</msg>"), Kind::Base, 0,
                  EUpgradeAppConfig, {{"code", "0"}, {"msg", "alive"}}},
        ReplyCase{"ElementsBeforeCodeAreLeftOut", reply("08", "<url>early</url><code>0</code><type>1</type>"),
                  Kind::Upgrade, 0, EUpgradeAppConfig, {{"code", "0"}, {"type", "1"}}},
        ReplyCase{"EmptyElementsAreLeftOut", reply("08", "<code>0</code><msg></msg><type/><url>u</url>"),
                  Kind::Upgrade, 0, EUpgradeAppConfig, {{"code", "0"}, {"url", "u"}}},
        ReplyCase{"FirstOfEqualNamesWins", reply("08", "<code>0</code><url>first</url><url>second</url>"),
                  Kind::Upgrade, 0, EUpgradeAppConfig, {{"code", "0"}, {"url", "first"}}},
        ReplyCase{"NestedChildrenAreNotVisited",
                  reply("08", "<code>0</code><pkg><dataurl>inner</dataurl></pkg><version>7</version>"), Kind::Upgrade, 0,
                  EUpgradeAppConfig, {{"code", "0"}, {"version", "7"}}},
        ReplyCase{"WithoutCode", reply("08", "<msg>no code</msg>"), Kind::Upgrade, -1, EUpgradeAppConfig, {}},
        ReplyCase{"MalformedDocument", "08<message><code>0</code><url>x</message>", Kind::Upgrade, -1,
                  EUpgradeAppConfig, {}},
        ReplyCase{"DocumentCutShort", reply("08", kVersionFields).substr(0, 60), Kind::Upgrade, -1,
                  EUpgradeAppConfig, {}},
        ReplyCase{"CodeOnly", "08", Kind::Upgrade, -1, EUpgradeAppConfig, {}},
        ReplyCase{"OneByte", "0", Kind::Base, -1, EUpgradeAppConfig, {}}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// Fills both the upgrade table (7 entries) and the general table (1 entry) first, then checks that
// a broken 08 reply empties only the upgrade table.
TEST(ProtocolParserTest, AFailedReplyEmptiesTheTableOfItsCodeOnly)
{
    CProtocolParser parser;
    TOperationState state = EUpgradeAppConfig;
    ASSERT_EQ(process(parser, state, reply("08", kVersionFields)), 0);
    ASSERT_EQ(process(parser, state, reply("04", "<code>0</code>")), 0);

    EXPECT_EQ(process(parser, state, "08<message>"), -1);
    EXPECT_EQ(parser.GetUpgradeMsg()->GetCount(), 0);
    EXPECT_EQ(parser.GetBaseMsg()->GetCount(), 1);
}

// An empty body fails before any table is chosen, so the upgrade table keeps its 7 entries.
TEST(ProtocolParserTest, AnEmptyBodyTouchesNoTable)
{
    CProtocolParser parser;
    TOperationState state = EUpgradeAppConfig;
    ASSERT_EQ(process(parser, state, reply("08", kVersionFields)), 0);
    EXPECT_EQ(parser.ProcessResponse(state, "", 0), -1);
    EXPECT_EQ(parser.GetUpgradeMsg()->GetCount(), 7);
}

// A login reply's children with the expected return value, login result and kept session.
struct LoginCase {
    const char* name;
    std::string children;
    int result;
    bool loginResult;
    std::string sessionId;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class LoginReplyTest : public testing::TestWithParam<LoginCase> {};

TEST_P(LoginReplyTest, IsCheckedAndKeepsTheSessionOfASuccess)
{
    const LoginCase& c = GetParam();
    CProtocolParser parser;
    TOperationState state = EUserLogin;
    EXPECT_EQ(process(parser, state, reply("01", c.children)), c.result);
    EXPECT_EQ(state, EUserLogin);
    EXPECT_EQ(parser.GetLoginResult(), c.loginResult);
    EXPECT_EQ(parser.GetSessionID(), c.sessionId);
}

// The return value and the login result are independent: a refusal that carries a msg returns 0
// with the login refused, an acceptance without a session returns -1 with the login accepted, and
// "00" is not taken as the accepting code 0.
INSTANTIATE_TEST_SUITE_P(
    Logins, LoginReplyTest,
    testing::Values(LoginCase{"Accepted", "<code>0</code><msg>ok</msg><sessionid>S-42</sessionid>", 0, true, "S-42"},
                    LoginCase{"AcceptedWithoutMsg", "<code>0</code><sessionid>S-42</sessionid>", 0, true, "S-42"},
                    LoginCase{"AcceptedWithoutSession", "<code>0</code><msg>ok</msg>", -1, true, ""},
                    LoginCase{"RefusedWithMsg", "<code>-3</code><msg>bad key</msg>", 0, false, ""},
                    LoginCase{"RefusedWithoutMsg", "<code>2</code><sessionid>S</sessionid>", -1, false, ""},
                    LoginCase{"ZerosAreNotZero", "<code>00</code><msg>ok</msg><sessionid>S</sessionid>", 0, false,
                              ""}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST(ProtocolParserTest, ALongSessionIdIsCutTo255Characters)
{
    CProtocolParser parser;
    TOperationState state = EUserLogin;
    // 300 characters go in and only the first 255 are kept.
    const std::string session(300, 's');
    ASSERT_EQ(process(parser, state, reply("01", "<code>0</code><msg>ok</msg><sessionid>" + session + "</sessionid>")), 0);
    EXPECT_EQ(parser.GetSessionID(), session.substr(0, 255));
}

struct RegisterCase {
    const char* name;
    std::string children;
    int result;
    std::string enterpriseId;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class RegisterReplyTest : public testing::TestWithParam<RegisterCase> {};

TEST_P(RegisterReplyTest, IsCheckedAndKeepsTheEnterpriseId)
{
    const RegisterCase& c = GetParam();
    CProtocolParser parser;
    TOperationState state = ESoftwareRegister;
    EXPECT_EQ(process(parser, state, reply("02", c.children)), c.result);
    EXPECT_EQ(parser.GetEnterpriseID(), c.enterpriseId);
}

// Up to four characters after the dash are kept ("77-ABCDEF" gives "ABCD"), a leading dash leaves
// an empty ID with result 0, and a missing cid or a refusing code gives -1 with no ID.
INSTANTIATE_TEST_SUITE_P(
    Registrations, RegisterReplyTest,
    testing::Values(RegisterCase{"FourAfterTheDash", "<code>0</code><msg>ok</msg><cid>77-ABCDEF</cid>", 0, "ABCD"},
                    RegisterCase{"FewerAfterTheDash", "<code>0</code><cid>77-AB</cid>", 0, "AB"},
                    RegisterCase{"DashFirst", "<code>0</code><cid>-ABCD</cid>", 0, ""},
                    RegisterCase{"WithoutCid", "<code>0</code><msg>ok</msg>", -1, ""},
                    RegisterCase{"Refused", "<code>1</code><msg>no</msg><cid>77-ABCD</cid>", -1, ""}),
    [](const testing::TestParamInfo<RegisterCase>& info) { return std::string(info.param.name); });

// Calls ProcessUpgradeMessage directly on a prepared table; only code "0" together with type, url
// and version passes.
TEST(ProtocolParserTest, UpgradeTableNeedsCodeZeroWithTypeUrlAndVersion)
{
    CProtocolParser parser;
    const struct {
        Table table;
        int result;
    } cases[] = {
        {{{"code", "0"}, {"type", "1"}, {"url", "u"}, {"version", "1"}}, 0},
        {{{"code", "0"}, {"type", "1"}, {"version", "1"}}, -1},
        {{{"code", "1"}, {"type", "1"}, {"url", "u"}, {"version", "1"}}, -1},
        {{{"type", "1"}, {"url", "u"}, {"version", "1"}}, -1},
    };
    for (const auto& c : cases) {
        CHashMap table;
        // std::map iteration means the entries are added in key order.
        for (const auto& [key, value] : c.table) table.Add(key, value);
        EXPECT_EQ(parser.ProcessUpgradeMessage(&table), c.result) << testing::PrintToString(c.table);
    }
}

}  // namespace
}  // namespace engine_test
