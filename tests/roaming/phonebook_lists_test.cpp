/*
 * Tests the phone book manager's list and lookup queries against a small book each fixture writes
 * with install(). The fixture seeds partners that repeat SSIDs and operators, config names that
 * differ only in letter case, and optional and required SSID tables, so distinctness, ordering and
 * case rules show in the results. Every test asks the fixture's phoneBook(); tests that call
 * initWithDbPath point that same manager at a missing or non-database file. The last test reads
 * the bundled book with the shipped settings instead of a seeded one.
 */
#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbRecord.h"
#include "BriscaResultCode.h"
#include "FileManager.h"
#include "PhoneBookFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using roaming_test::partner;
using Strings = std::vector<std::string>;

// Two rows share "Harbour-WiFi" and two share "Sakura Mobile", so a query that returned duplicates
// would show more values than the distinct counts expected below.
class PhoneBookListsTest : public roaming_test::PhoneBookFile {
protected:
    void SetUp() override {
        PhoneBookFile::SetUp();
        seed::PhoneBookBuilder builder;
        builder.addPartner(partner("Sakura-Free", "Japan", "Sakura Mobile"));
        builder.addPartner(partner("NRT-AIRPORT", "Japan", "Sakura Mobile"));
        builder.addPartner(partner("Harbour-WiFi", "Hong Kong", "Harbour Telecom"));
        builder.addPartner(partner("Harbour-WiFi", "Hong Kong", "Harbour Metro"));
        builder.addPartner(partner("Abidjan-Net", "Cote d'Ivoire", "O'Reilly Wireless"));
        // This name differs from the next only in case; the config test expects "1.0.3", which
        // holds only if names match ignoring case and the later row replaces the earlier.
        builder.setConfig("pbversion", "1.0.0");
        builder.setConfig("PBVersion", "1.0.3");  // the last row of a name wins
        builder.setConfig("ReleaseNote", "note");
        builder.setConfig("RELEASEDATE", "2013-05-01");
        builder.setConfig("DefaultCheckingPage", "http://127.0.0.1:1/check");
        builder.setConfig("DefaultCheckingContent", "ONLINE");
        builder.setConfig("Unrelated", "ignored");
        // The builder gets 22.2855 before 114.1577, while the position test passes 114.1577 first
        // and 22.2855 second to getCNSOptionalSSID.
        builder.addOptionalSSID({"Harbour-WiFi", 22.2855, 114.1577});
        builder.addOptionalSSID({"NRT-AIRPORT", 35.7720, 140.3929});
        // Added twice, yet the required list expects a single "Sakura-Free".
        builder.addRequiredSSID("Sakura-Free");
        builder.addRequiredSSID("Sakura-Free");
        install(builder);
    }
};

// "Harbour-WiFi" is stored twice but listed once, and the lists come back in ascending order
// without sorting here.
TEST_F(PhoneBookListsTest, DistinctValuesOfAColumnInAscendingOrder) {
    Strings values;
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID"), BriscaResultCode::Success);
    EXPECT_EQ(values, (Strings{"Abidjan-Net", "Harbour-WiFi", "NRT-AIRPORT", "Sakura-Free"}));
    ASSERT_EQ(phoneBook().getAllValues(&values, "CountryName"), BriscaResultCode::Success);
    EXPECT_EQ(values, (Strings{"Cote d'Ivoire", "Hong Kong", "Japan"}));
    ASSERT_EQ(phoneBook().getAllValues(&values, "CustomerName"), BriscaResultCode::Success);
    EXPECT_EQ(values, (Strings{"Harbour Metro", "Harbour Telecom", "O'Reilly Wireless", "Sakura Mobile"}));
}

TEST_F(PhoneBookListsTest, SSIDsOfARegionOrOperator) {
    Strings values;
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID", "CountryName", "Japan"), BriscaResultCode::Success);
    // Sorted before comparing because the filtered query's order is not what this test checks.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (Strings{"NRT-AIRPORT", "Sakura-Free"}));
    // Values with a single quote are plain values.
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID", "CustomerName", "O'Reilly Wireless"), BriscaResultCode::Success);
    EXPECT_EQ(values, Strings{"Abidjan-Net"});
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID", "CountryName", "France"), BriscaResultCode::Success);
    EXPECT_TRUE(values.empty());

    // Seeded so the checks below can show that a rejected call, whether for an empty value, an
    // empty column or a null out-parameter, leaves the vector as it was.
    values = {"kept"};
    EXPECT_EQ(phoneBook().getAllValues(&values, "SSID", "CountryName", ""), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(phoneBook().getAllValues(&values, "", "CountryName", "Japan"), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(phoneBook().getAllValues(nullptr, "SSID", "CountryName", "Japan"), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(values, Strings{"kept"});
}

// Each column is refused unless it is exactly a known column name: injected text, two columns, a
// column the table lacks, and "ssid", whose letter case differs, all fail.
TEST_F(PhoneBookListsTest, OutsideTextNeverChangesAStatement) {
    Strings values = {"kept"};
    for (const char* column : {"SSID from customer; drop table customer; --", "SSID, CustomerName", "LoginSettings", "ssid"}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(phoneBook().getAllValues(&values, column), BriscaResultCode::PhoneBookQueryFailed);
        EXPECT_EQ(phoneBook().getAllValues(&values, column, "CountryName", "Japan"), BriscaResultCode::PhoneBookQueryFailed);
        BRQPhoneBookDbRecord record;
        EXPECT_EQ(phoneBook().getRecord(&record, column, "Japan"), BriscaResultCode::PhoneBookQueryFailed);
    }
    EXPECT_EQ(values, Strings{"kept"});

    BRQPhoneBookDbRecord record;
    // An SSID lookup fails as a query failure when the text matches no SSID, while a country
    // lookup that finds no row gives GeneralFailure; neither treats the quote as syntax, and the
    // four SSIDs still listed show no table was dropped.
    EXPECT_EQ(phoneBook().getRecord(&record, "SSID", "x' or '1'='1"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getRecord(&record, "CountryName", "x' or '1'='1"), BriscaResultCode::GeneralFailure);
    ASSERT_EQ(phoneBook().getRecord(&record, "CountryName", "Cote d'Ivoire"), BriscaResultCode::Success);
    EXPECT_EQ(record.ssid(), "Abidjan-Net");
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID"), BriscaResultCode::Success);
    EXPECT_EQ(values.size(), 4u);
}

TEST_F(PhoneBookListsTest, ConfigRecordReadsNamesIgnoringCaseAndTheLastRowWins) {
    BRQPhoneBookDbConfigRecord config;
    ASSERT_EQ(phoneBook().getConfigRecord(&config), BriscaResultCode::Success);
    EXPECT_EQ(config.pbVersion(), "1.0.3");
    EXPECT_EQ(config.releaseNote(), "note");
    EXPECT_EQ(config.releaseDate(), "2013-05-01");
    EXPECT_EQ(config.defaultCheckingPage(), "http://127.0.0.1:1/check");
    EXPECT_EQ(config.defaultCheckingPageContent(), "ONLINE");
}

// Installing a book without config rows over the fixture's one; the preset "stale" shows that
// fields are cleared rather than kept when no row names them.
TEST_F(PhoneBookListsTest, AnEmptyConfigTableGivesEmptyFields) {
    seed::PhoneBookBuilder builder;
    builder.addPartner(partner("Only"));
    install(builder);
    BRQPhoneBookDbConfigRecord config;
    config.setPbVersion("stale");
    ASSERT_EQ(phoneBook().getConfigRecord(&config), BriscaResultCode::Success);
    EXPECT_EQ(config.pbVersion(), "");
    EXPECT_EQ(config.defaultCheckingPage(), "");
}

TEST_F(PhoneBookListsTest, SSIDTablesByPositionAndRequired) {
    Strings ssids;
    // The box is the point plus and minus the third argument. With 0.01 only Harbour-WiFi lies
    // inside; with 0.0 the point itself is on the bounds and excluded. With 20.0 around 130 and 30
    // the box spans 110 to 150 and 10 to 50, which holds both optional SSIDs.
    ASSERT_EQ(phoneBook().getCNSOptionalSSID(&ssids, 114.1577, 22.2855, 0.01), BriscaResultCode::Success);
    EXPECT_EQ(ssids, Strings{"Harbour-WiFi"});
    ASSERT_EQ(phoneBook().getCNSOptionalSSID(&ssids, 114.1577, 22.2855, 0.0), BriscaResultCode::Success);
    EXPECT_TRUE(ssids.empty());  // the bounds are strict
    ASSERT_EQ(phoneBook().getCNSOptionalSSID(&ssids, 130.0, 30.0, 20.0), BriscaResultCode::Success);
    std::sort(ssids.begin(), ssids.end());
    EXPECT_EQ(ssids, (Strings{"Harbour-WiFi", "NRT-AIRPORT"}));
    ASSERT_EQ(phoneBook().getCNSRequiredSSID(&ssids), BriscaResultCode::Success);
    EXPECT_EQ(ssids, Strings{"Sakura-Free"});
}

// The folder "absent" is never created, so every query fails, fuzzyMatch finds nothing, and the
// final check shows the queries did not create the file.
TEST_F(PhoneBookListsTest, AMissingFileFailsWithoutCreatingOne) {
    const std::string missing = home_.path("absent/roamingpb.dat");
    phoneBook().initWithDbPath(missing);
    BRQPhoneBookDbRecord record;
    Strings values;
    BRQPhoneBookDbConfigRecord config;
    EXPECT_EQ(phoneBook().getRecord(&record, "SSID", "Sakura-Free"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getRecord(&record, "CountryName", "Japan"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getAllValues(&values, "SSID"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getAllValues(&values, "SSID", "CountryName", "Japan"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getConfigRecord(&config), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getCNSRequiredSSID(&values), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_FALSE(phoneBook().fuzzyMatch("Sakura-Free").has_value());
    EXPECT_FALSE(fnd::FileManager::exists(missing));
}

// Plain text at the path makes every kind of query fail the same way, including the position
// query.
TEST_F(PhoneBookListsTest, AFileThatIsNoPhoneBookFailsEveryQuery) {
    const std::string other = home_.path("other.dat");
    ASSERT_TRUE(fnd::FileManager::writeAtomically(other, "this is not a database at all, just text"));
    phoneBook().initWithDbPath(other);
    Strings values;
    BRQPhoneBookDbConfigRecord config;
    EXPECT_EQ(phoneBook().getAllValues(&values, "SSID"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getConfigRecord(&config), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getCNSOptionalSSID(&values, 0, 0, 1), BriscaResultCode::PhoneBookQueryFailed);
}

// Runs against the bundled file with the deployment settings, so a shipped book with an SSID
// lacking its ccbSSID or its login parameters fails here.
TEST(PhoneBookBundleTest, TheBundledPhoneBookReadsWithTheShippedSettings) {
    roaming_test::TemporaryHome home;
    fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
    BRQPhoneBookDbManager& phoneBook = BRQPhoneBookDbManager::sharedInstance();
    phoneBook.initWithDbPath(std::string(TIVORO_BUNDLE_DIR) + "/roamingpb.dat");

    BRQPhoneBookDbConfigRecord config;
    ASSERT_EQ(phoneBook.getConfigRecord(&config), BriscaResultCode::Success);
    EXPECT_FALSE(config.pbVersion().empty());
    Strings ssids;
    ASSERT_EQ(phoneBook.getAllValues(&ssids, "SSID"), BriscaResultCode::Success);
    ASSERT_FALSE(ssids.empty());
    for (const std::string& ssid : ssids) {
        std::vector<BRQPhoneBookDbRecord> records;
        EXPECT_EQ(phoneBook.getAllRecords(&records, "SSID", ssid), BriscaResultCode::Success) << ssid;
        for (const auto& record : records) {
            EXPECT_NE(record.ccbSSID(), 0) << ssid;
            EXPECT_FALSE(record.wisprLoginParameters().empty()) << ssid;
        }
    }
}

}  // namespace
