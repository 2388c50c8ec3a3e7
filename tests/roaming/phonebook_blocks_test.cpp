/*
 * Tests how a phone-book row's two enciphered blocks are read into a BRQPhoneBookDbRecord.
 * BRQPhoneBookBlockParser splits the login-settings block at ';' and the network-settings block at
 * ',', then applies each key=value entry to the record. The PhoneBookBlocksTest fixture installs a
 * book built by seed::PhoneBookBuilder and queries it through phoneBook(), while the
 * PhoneBookBlockParserTest cases call the parser directly on plain text. A block that fails to
 * decipher fails the whole query with PhoneBookQueryFailed, leaves the output untouched and writes
 * its error code to the log.
 */
#include "BRQLog.h"
#include "BRQPhoneBookBlockParser.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQRootLogger.h"
#include "BriscaResultCode.h"
#include "FileManager.h"
#include "PhoneBookFile.h"
#include "TripleDES.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using roaming_test::partner;
using Strings = std::vector<std::string>;

class PhoneBookBlocksTest : public roaming_test::PhoneBookFile {
protected:
    // Builds a one-row book, installs it and reads the row back by SSID. EXPECT is used rather
    // than ASSERT because the helper returns a value.
    BRQPhoneBookDbRecord readOne(const seed::PhoneBookPartner& row) {
        seed::PhoneBookBuilder builder;
        builder.addPartner(row);
        install(builder);
        BRQPhoneBookDbRecord record;
        EXPECT_EQ(phoneBook().getRecord(&record, "SSID", row.ssid), BriscaResultCode::Success);
        return record;
    }
};

TEST_F(PhoneBookBlocksTest, BothEncipheredBlocksFillTheRecord) {
    auto row = partner("Harbour-WiFi", "Hong Kong", "Harbour Telecom");
    // The WISPr parameters hold '=' and '&' themselves. They survive because each entry splits
    // only at its first '=', and their "%s" markers come back as "%@".
    row.loginSettings =
        "CustomerID=5101;UserNamePrefix=BRQ/;UserNameSuffix=@hk;UserNameFormat=BOTH;"
        "WISPrLoginParameters=UserName=%s&Password=%s&OriginatingServer=%s;UserAgent=BriscaRoaming/2.3";
    row.checkingPage = "http://127.0.0.1:8080/online.html";
    row.checkingPageContent = "HARBOUR ONLINE";
    row.loginURLSubstr = "login.harbour.example";
    // The CheckingPage value lists pages separated by ';', each with its expected content after
    // '^'.
    row.networkSettings =
        "Whitelisted=1,CustomizedProtocol=PCCW,SIMWebServer=sim.example,FullName=Harbour Telecom Wi-Fi,"
        "SecurityType=WEP,WEPKey=0123456789,CheckingPage=http://a.example/1^ONE;http://b.example/2^TWO";
    row.retailRate = "0.12";
    row.commercialTime = "1367366400";
    row.expiredTime = "1704067200";
    row.roamingPriority = "3";

    const BRQPhoneBookDbRecord record = readOne(row);
    // The only row installed gets id 1.
    EXPECT_EQ(record._id(), 1);
    EXPECT_EQ(record.ssid(), "Harbour-WiFi");
    EXPECT_EQ(record.operatorName(), "Harbour Telecom");
    EXPECT_EQ(record.countryName(), "Hong Kong");
    // CustomerID is stored as the integer ccbSSID, and SecurityType=WEP gives authType 2.
    EXPECT_EQ(record.ccbSSID(), 5101);
    EXPECT_EQ(record.userNamePrefix(), "BRQ/");
    EXPECT_EQ(record.userNameSuffix(), "@hk");
    EXPECT_EQ(record.userNameFormat(), "BOTH");
    EXPECT_EQ(record.wisprLoginParameters(), "UserName=%@&Password=%@&OriginatingServer=%@");
    EXPECT_EQ(record.userAgent(), "BriscaRoaming/2.3");
    EXPECT_EQ(record.checkingPage(), "http://127.0.0.1:8080/online.html");
    EXPECT_EQ(record.checkingPageContent(), "HARBOUR ONLINE");
    EXPECT_EQ(record.checkingPageArray(), (Strings{"http://a.example/1", "http://b.example/2"}));
    EXPECT_EQ(record.checkingPageContentArray(), (Strings{"ONE", "TWO"}));
    EXPECT_EQ(record.loginURLSubstr(), "login.harbour.example");
    EXPECT_EQ(record.whiteListed(), 1);
    EXPECT_EQ(record.customizedProtocol(), "PCCW");
    EXPECT_EQ(record.simWebServer(), "sim.example");
    EXPECT_EQ(record.fullName(), "Harbour Telecom Wi-Fi");
    EXPECT_EQ(record.authType(), 2);
    EXPECT_EQ(record.wepKey(), "0123456789");
    EXPECT_FLOAT_EQ(record.retailRate(), 0.12f);
    EXPECT_EQ(record.commercialTime(), 1367366400);
    EXPECT_EQ(record.expiredTime(), 1704067200);
    EXPECT_EQ(record.roamingPriority(), 3);

    // The dump covers identity, login and network text fields through simWebServer. Security,
    // rate, time and priority fields are not part of it.
    EXPECT_EQ(BRQPhoneBookDbManager::dumpRecord(record),
              "SSID(Harbour-WiFi),operatorName(Harbour Telecom),countryName(Hong Kong),ccbSSID(5101),"
              "userNamePrefix(BRQ/),userNameSuffix(@hk),userNameFormat(BOTH),"
              "wisprLoginPrameters(UserName=%@&Password=%@&OriginatingServer=%@),userAgent(BriscaRoaming/2.3),"
              "checkingPage(http://127.0.0.1:8080/online.html),checkingPageContent(HARBOUR ONLINE),"
              "loginURLSubstr(login.harbour.example),whiteListed(1),customizedProtocol(PCCW),"
              "simWebServer(sim.example)");
}

TEST_F(PhoneBookBlocksTest, EmptyBlocksLeaveTheirFieldsEmpty) {
    const BRQPhoneBookDbRecord record = readOne(partner("Plain"));
    // With empty blocks, integers stay 0, text stays empty and both page lists stay empty.
    EXPECT_EQ(record.ccbSSID(), 0);
    EXPECT_EQ(record.whiteListed(), 0);
    EXPECT_EQ(record.authType(), 0);
    EXPECT_EQ(record.userAgent(), "");
    EXPECT_EQ(record.wisprLoginParameters(), "");
    EXPECT_EQ(record.fullName(), "");
    EXPECT_TRUE(record.checkingPageArray().empty());
    EXPECT_TRUE(record.checkingPageContentArray().empty());
}

TEST(PhoneBookBlockParserTest, LoginSettingsSplitAtTheFirstEquals) {
    BRQPhoneBookDbRecord record;
    BRQPhoneBookBlockParser::applyLoginSettings(
        "WISPrLoginParameters=x=%s;no equals here;UserAgent=first;UserAgent=last;CustomerID= 42x;;=orphan", record);
    EXPECT_EQ(record.wisprLoginParameters(), "x=%@");
    EXPECT_EQ(record.userAgent(), "last");
    EXPECT_EQ(record.ccbSSID(), 42);
}

TEST(PhoneBookBlockParserTest, NetworkSettingsCutValuesAtASecondEquals) {
    BRQPhoneBookDbRecord record;
    // SecurityType matches regardless of case ("wpa2" gives 4). "a=b=c" keeps only "a", a bare
    // "Whitelisted" with no value leaves 0, and the second WEPKey wins.
    BRQPhoneBookBlockParser::applyNetworkSettings(
        "SecurityType=wpa2,CheckingPage=page1^ok;page2^fine,FullName=a=b=c,Whitelisted,WEPKey=k1,WEPKey=k2", record);
    EXPECT_EQ(record.authType(), 4);
    EXPECT_EQ(record.checkingPageArray(), (Strings{"page1", "page2"}));
    EXPECT_EQ(record.checkingPageContentArray(), (Strings{"ok", "fine"}));
    EXPECT_EQ(record.fullName(), "a");
    EXPECT_EQ(record.whiteListed(), 0);
    EXPECT_EQ(record.wepKey(), "k2");
}

TEST(PhoneBookBlockParserTest, CheckingPagesStayParallel) {
    BRQPhoneBookDbRecord record;
    // A page without "^" has empty content; empty entries add nothing.
    BRQPhoneBookBlockParser::applyNetworkSettings("CheckingPage=p1^k1;;p2;p3^k3^extra;", record);
    // "p3^k3^extra" keeps "k3" and drops the rest, so each page has exactly one content entry.
    EXPECT_EQ(record.checkingPageArray(), (Strings{"p1", "p2", "p3"}));
    EXPECT_EQ(record.checkingPageContentArray(), (Strings{"k1", "", "k3"}));
}

TEST(PhoneBookBlockParserTest, SecurityTypesMapToAuthTypes) {
    // Matching ignores case but not spaces: " WPA" is not read as "WPA" and gives 5, as WPA3 does.
    const std::pair<const char*, int> cases[] = {{"", 0},    {"OPEN", 0}, {"open", 0}, {"802.1x", 1}, {"802.1X", 1},
                                                 {"WEP", 2}, {"wpa", 3},  {"WPA2", 4}, {"WPA3", 5},   {" WPA", 5}};
    for (const auto& [text, authType] : cases) {
        EXPECT_EQ(BRQPhoneBookBlockParser::authTypeForSecurityType(text), authType) << text;
    }
}

TEST_F(PhoneBookBlocksTest, ADamagedBlockFailsTheQueryWithItsCode) {
    // Enciphered under another SSID's key, this block deciphers to bad padding under the row's own
    // key.
    const std::string otherKeyCipher = TripleDES::doCipher(std::string(40, 'x'), "another SSID", TripleDES::kEncrypt);
    struct Case {
        const char* name;
        std::string loginSettings;
        std::string networkSettings;
        const char* logged;
    } cases[] = {
        {"first block not whole cipher blocks", "QUJDREU=", "", "Error: ALIGNMENT"},
        {"second block with bad padding", "", otherKeyCipher, "Error: DECODE ERROR"},
        {"first block that is not Base64", "%%% not base64 %%%", "", "Error: DECODE ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = partner("Damaged");
        row.loginSettings = c.loginSettings;
        row.networkSettings = c.networkSettings;
        // The blocks are stored exactly as given, so the damaged text reaches the decoder
        // unchanged.
        row.blocksStoredAsGiven = true;
        seed::PhoneBookBuilder builder;
        builder.addPartner(row);
        // A healthy second row shares the country query, showing that one damaged row fails the
        // whole list rather than being skipped.
        builder.addPartner(partner("Country-Mate"));
        install(builder);

        const std::string logPath = home_.path("roaming.log");
        // Each case attaches a fresh log and deletes it afterwards, so the search below finds only
        // this case's error code.
        ASSERT_TRUE(BRQRootLogger::addOutputs(logPath));
        testing::internal::CaptureStderr();
        BRQPhoneBookDbRecord record;
        // Presetting the SSID shows that a failed query leaves the caller's record as it was.
        record.setSsid("untouched");
        EXPECT_EQ(phoneBook().getRecord(&record, "SSID", "Damaged"), BriscaResultCode::PhoneBookQueryFailed);
        EXPECT_EQ(record.ssid(), "untouched");
        std::vector<BRQPhoneBookDbRecord> records;
        EXPECT_EQ(phoneBook().getAllRecords(&records, "CountryName", "Japan"), BriscaResultCode::PhoneBookQueryFailed);
        EXPECT_TRUE(records.empty());
        testing::internal::GetCapturedStderr();
        BRQRootLogger::removeAllOutputs();
        EXPECT_NE(fnd::FileManager::readFile(logPath).value_or("").find(c.logged), std::string::npos);
        fnd::FileManager::remove(logPath);
    }
}

}  // namespace
