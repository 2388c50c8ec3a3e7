// The facade's options, set-up and release, phone-book queries, hotspot selection, signal levels,
// library facts and log export.

#include "BRQConfigDbManager.h"
#include "BRQPhoneBookSsidCache.h"
#include "BriscaHotspotInfo.h"
#include "BriscaPhoneBookInfo.h"
#include "BriscaResultCode.h"
#include "BriscaSDKInfo.h"
#include "DateFormat.h"
#include "FileManager.h"
#include "Paths.h"
#include "Value.h"
#include "wispr_lab_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <istream>
#include <iterator>
#include <thread>

namespace {

using namespace roaming_login_test;
using ::testing::ElementsAre;

// Fixture on top of GatewayFixture, adding helpers that build phone-book rows and scanned hotspots
// for the query and selection tests.
class FacadeOptionsTest : public GatewayFixture {
protected:
    // Starts from the fixture's partner() and overrides the fields the queries read. The operator
    // name is derived from the country, so "Japan" gives "Japan Telecom", and the WEP key is "k-"
    // plus the SSID, so "Lantern.*" gives "k-Lantern.*".
    seed::PhoneBookPartner hotspot(const std::string& ssid, const std::string& country, const std::string& priority) const {
        seed::PhoneBookPartner p = partner();
        p.ssid = ssid;
        p.countryName = country;
        p.customerName = country + " Telecom";
        p.roamingPriority = priority;
        p.retailRate = "0.25";
        p.networkSettings = "SecurityType=WPA2,WEPKey=k-" + ssid;
        return p;
    }

    // Mirrors what a caller passes to selectHotspotInfo: only SSID and signal are set, and the
    // facade completes the rest from the phone book.
    BriscaHotspotInfo seen(const std::string& ssid, int rssi) const {
        BriscaHotspotInfo info;
        info.setSsid(ssid);
        info.setRssi(rssi);
        return info;
    }
};

// The string setter reports a missing value as InvalidParameters even for the unknown identifier
// 99, while a present value of the wrong type gives UnknownOption. The log level accepts 0 to 3,
// so 3 passes and 4 and -1 are out of range. A login timeout of 0 is accepted and only negatives
// fail. Asking for an option through a setter of another type, such as the phone-book path as an
// int or the log level as a bool, gives UnknownOption.
TEST_F(FacadeOptionsTest, OptionSettersCheckIdentifierAndValue) {
    EXPECT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionLogLevel, std::string("x")), BriscaResultCode::UnknownOption);
    EXPECT_EQ(roaming_.setOptionWithNSString(99, std::nullopt), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionLogFilePath, std::nullopt), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(roaming_.setOptionWithInt(BriscaWifiRoaming::OptionLogLevel, 4), BriscaResultCode::OptionOutOfRange);
    EXPECT_EQ(roaming_.setOptionWithInt(BriscaWifiRoaming::OptionLogLevel, -1), BriscaResultCode::OptionOutOfRange);
    EXPECT_EQ(roaming_.setOptionWithInt(BriscaWifiRoaming::OptionLogLevel, 3), 0);
    EXPECT_EQ(roaming_.setOptionWithInt(BriscaWifiRoaming::OptionLoginTimeout, 0), 0);
    EXPECT_EQ(roaming_.setOptionWithInt(BriscaWifiRoaming::OptionLoginTimeout, -1), BriscaResultCode::OptionOutOfRange);
    EXPECT_EQ(roaming_.setOptionWithInt(BriscaWifiRoaming::OptionPhoneBookFilePath, 1), BriscaResultCode::UnknownOption);
    EXPECT_EQ(roaming_.setOptionWithBOOL(BriscaWifiRoaming::OptionLogEnabled, false), 0);
    EXPECT_EQ(roaming_.setOptionWithBOOL(BriscaWifiRoaming::OptionLogLevel, true), BriscaResultCode::UnknownOption);
}

// With both files missing, the phone book is reported first. Once it exists, the config db is.
// Each failure's message must appear once in the log, and the start message once per attempt,
// which makes two.
TEST_F(FacadeOptionsTest, InitialisationChecksThePhoneBookFirstAndWritesEachLineOnce) {
    const std::string logPath = home_.path("roaming.log");
    ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionLogFilePath, logPath), 0);
    ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionPhoneBookFilePath, home_.path("missing-pb.dat")), 0);
    ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionConfigFilePath, home_.path("missing-cfg.dat")), 0);
    EXPECT_EQ(roaming_.moduleInit(), BriscaResultCode::PhoneBookNotFound);

    std::string error;
    ASSERT_TRUE(phoneBook_.write(home_.path("missing-pb.dat"), &error)) << error;
    EXPECT_EQ(roaming_.moduleInit(), BriscaResultCode::ConfigDbNotFound);
    EXPECT_FALSE(roaming_.initialized());

    const std::string log = fnd::FileManager::readFile(logPath).value_or("");
    // Counts occurrences by restarting the search one character after each hit, so overlapping
    // matches would also count.
    const auto count = [&log](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Can not find phonebook at"), 1u);
    EXPECT_EQ(count("Can not find config db at"), 1u);
    EXPECT_EQ(count("intializing module ..."), 2u);
}

// A second moduleInit on an initialised module returns 0. Release succeeds once, and a second
// release reports NotInitialized because the first one dropped the state.
TEST_F(FacadeOptionsTest, InitialiseOnceReleaseDropsTheOptions) {
    initialise();
    EXPECT_EQ(roaming_.moduleInit(), 0);
    EXPECT_EQ(roaming_.moduleRelease(), 0);
    EXPECT_EQ(roaming_.moduleRelease(), BriscaResultCode::NotInitialized);
    // The options start again from their defaults, whose files do not exist here. The defaults
    // name files in the working folder, so the test works in an empty folder of its home.
    const std::string defaults = home_.path("defaults");
    // The default paths are relative, so the working folder is switched to an empty folder before
    // the set-up and restored straight after it, before any other file check.
    ASSERT_TRUE(std::filesystem::create_directory(defaults));
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(defaults);
    EXPECT_EQ(roaming_.moduleInit(), BriscaResultCode::PhoneBookNotFound);
    std::filesystem::current_path(workingFolder);
    // Even a set-up that fails on the phone book has already opened the default log in the working
    // folder.
    EXPECT_TRUE(std::filesystem::exists(defaults + "/roaming.log"));
}

// Every facade call in the list must refuse with NotInitialized before any set-up.
// getLoginCollectedInfo is the exception: it answers -1.
TEST_F(FacadeOptionsTest, OperationsNeedTheInitialisedLibrary) {
    std::vector<std::string> values;
    BriscaHotspotInfo info;
    std::vector<BriscaHotspotInfo> infos{seen(kSSID, -60)};
    BriscaSDKInfo sdk;
    BriscaPhoneBookInfo phoneBook;
    std::string path;
    // The braced list evaluates all fourteen calls before the loop starts, so the loop only
    // compares their stored results.
    for (int result : {roaming_.getSupportedSSID(&values), roaming_.getRegionList(&values), roaming_.getOperatorList(&values),
                       roaming_.getSSIDByRegionName(&values, "Japan"), roaming_.getSSIDByOperatorName(&values, "x"),
                       roaming_.getHotspotInfoBySSID(&info, kSSID), roaming_.getHotspotInfoByRegionName(&infos, "Japan"),
                       roaming_.selectHotspotInfo(&info, &infos), roaming_.getSDKInfo(&sdk), roaming_.getPhoneBookInfo(&phoneBook),
                       roaming_.setPhoneBookInfo(&phoneBook), roaming_.getSDKLogFile(&path), roaming_.installRemoteProfile(),
                       roaming_.installDefaultProfile()}) {
        EXPECT_EQ(result, BriscaResultCode::NotInitialized);
    }
    fnd::Value dictionary;
    EXPECT_EQ(roaming_.getLoginCollectedInfo(&dictionary), -1);
}

// The supported-SSID read made for another thread reads the phone book that was in use when it was
// made, and keeps its list in that container's SSID cache: a release and a set-up with another
// book and another home meanwhile do not reach it. Made before the set-up it answers as
// getSupportedSSID does there.
TEST_F(FacadeOptionsTest, ASupportedSSIDReadKeepsToTheBookInUseWhenItWasMade) {
    std::vector<std::string> values;
    // A read made before any set-up fails in the same way getSupportedSSID would.
    EXPECT_EQ(roaming_.supportedSSIDRead()(&values), BriscaResultCode::NotInitialized);
    initialise();
    const BriscaWifiRoaming::SupportedSSIDRead read = roaming_.supportedSSIDRead();
    // Taken while the first home is in effect, this is the path where the read made above is
    // expected to keep its list.
    const std::string cache = BRQPhoneBookSsidCache().path();

    ASSERT_EQ(roaming_.moduleRelease(), 0);
    fnd::Paths::setHome(home_.path("elsewhere"));
    // Back at the test's home however the test ends, for the tests after it in this process.
    struct HomeBack {
        std::string root;
        ~HomeBack() { fnd::Paths::setHome(root); }
    } const homeBack{home_.root()};
    // The second book holds only "Sakura-Free" and lives in another file, so any answer of kSSID
    // must come from the first book.
    phoneBook_ = seed::PhoneBookBuilder();
    phoneBook_.addPartner(hotspot("Sakura-Free", "Japan", "3"));
    std::string error;
    ASSERT_TRUE(phoneBook_.write(home_.path("other.dat"), &error)) << error;
    ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionLogFilePath, home_.path("roaming.log")), 0);
    ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionPhoneBookFilePath, home_.path("other.dat")), 0);
    ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionConfigFilePath, home_.path("roamingcfg.dat")), 0);
    ASSERT_EQ(roaming_.moduleInit(), 0);

    int result = -1;
    // The read runs on its own thread and is joined before result is checked, so the write to
    // result is complete.
    std::thread([&] { result = read(&values); }).join();
    EXPECT_EQ(result, 0);
    EXPECT_THAT(values, ElementsAre(kSSID));
    // The cache was written under the old home and nothing was written under the new one.
    EXPECT_TRUE(std::filesystem::exists(cache));
    EXPECT_FALSE(std::filesystem::exists(BRQPhoneBookSsidCache().path()));
    EXPECT_EQ(read(nullptr), BriscaResultCode::InvalidParameters);
    // The facade's own query, unlike the earlier read, follows the book now in use.
    ASSERT_EQ(roaming_.getSupportedSSID(&values), 0);
    EXPECT_THAT(values, ElementsAre("Sakura-Free"));
}

TEST_F(FacadeOptionsTest, PhoneBookQueries) {
    phoneBook_ = seed::PhoneBookBuilder();
    phoneBook_.addPartner(hotspot("Sakura-Free", "Japan", "3"));
    phoneBook_.addPartner(hotspot("Lantern.*", "Taiwan", "2"));
    phoneBook_.addPartner(hotspot("Airport-JP", "Japan", "0"));
    initialise();

    std::vector<std::string> values;
    ASSERT_EQ(roaming_.getSupportedSSID(&values), 0);
    // The rows were added as Sakura, Lantern and Airport but come back in SSID order.
    EXPECT_THAT(values, ElementsAre("Airport-JP", "Lantern.*", "Sakura-Free"));
    ASSERT_EQ(roaming_.getRegionList(&values), 0);
    // Japan has two rows yet is listed once, so regions and operators are de-duplicated and
    // ordered.
    EXPECT_THAT(values, ElementsAre("Japan", "Taiwan"));
    ASSERT_EQ(roaming_.getOperatorList(&values), 0);
    EXPECT_THAT(values, ElementsAre("Japan Telecom", "Taiwan Telecom"));
    ASSERT_EQ(roaming_.getSSIDByOperatorName(&values, "Taiwan Telecom"), 0);
    EXPECT_THAT(values, ElementsAre("Lantern.*"));
    EXPECT_EQ(roaming_.getSSIDByRegionName(&values, ""), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(roaming_.getSupportedSSID(nullptr), BriscaResultCode::InvalidParameters);

    BriscaHotspotInfo info;
    // The lookup SSID "lantern-cafe" matches the row "Lantern.*", so a row's SSID works as a
    // pattern, and the lowercase "l" still matches the capital one.
    ASSERT_EQ(roaming_.getHotspotInfoBySSID(&info, "lantern-cafe"), 0);
    EXPECT_EQ(info.ssid(), "Lantern.*");
    // The priority stored as the text "2" comes back as the int 2, and the rate "0.25" comes back
    // as a float.
    EXPECT_EQ(info.priority(), 2);
    EXPECT_EQ(info.operatorName(), "Taiwan Telecom");
    EXPECT_FLOAT_EQ(info.rate(), 0.25f);
    EXPECT_EQ(info.wepKey(), "k-Lantern.*");
    EXPECT_EQ(info.authType(), 0);
    EXPECT_EQ(roaming_.getHotspotInfoBySSID(&info, "Nowhere"), BriscaResultCode::PhoneBookQueryFailed);

    std::vector<BriscaHotspotInfo> infos;
    // Only the two Japan rows come back, in SSID order. Their network settings say WPA2, which is
    // reported as authType 4.
    ASSERT_EQ(roaming_.getHotspotInfoByRegionName(&infos, "Japan"), 0);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].ssid(), "Airport-JP");
    EXPECT_EQ(infos[1].ssid(), "Sakura-Free");
    EXPECT_EQ(infos[1].authType(), 4);
}

TEST_F(FacadeOptionsTest, SignalLevels) {
    struct Case {
        int rssi;
        int levels;
        int level;
    };
    // With 5 levels, the bands are 11 dBm wide: -90 and below give 0, -89 to -79 give 1, -78 to
    // -68 give 2, -67 to -57 give 3, and -56 and above give 4. The results are capped at levels -
    // 1, so -56 with 30 levels gives 29 rather than 44, and scales of 1 or fewer levels always
    // give 0.
    const Case cases[] = {
        {-120, 5, 0}, {-100, 5, 0}, {-99, 5, 0}, {-90, 5, 0}, {-89, 5, 1}, {-79, 5, 1}, {-78, 5, 2}, {-68, 5, 2},
        {-67, 5, 3},  {-57, 5, 3},  {-56, 5, 4}, {-55, 5, 4}, {-20, 5, 4},
        // Scales the formula was not made for: never a division by zero, never above the top.
        {-60, 1, 0},  {-60, 0, 0},  {-60, -3, 0}, {-60, 2, 0}, {-50, 2, 1}, {-56, 100, 44}, {-56, 30, 29}, {-40, 100, 99},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case's inputs, since the loop would otherwise report only
        // the expected and actual level.
        SCOPED_TRACE(::testing::Message() << c.rssi << " dBm, " << c.levels << " levels");
        EXPECT_EQ(roaming_.calculateSignal(c.rssi, c.levels), c.level);
    }
}

TEST_F(FacadeOptionsTest, HotspotSelectionWeighsSignalAndPriority) {
    phoneBook_ = seed::PhoneBookBuilder();
    phoneBook_.addPartner(hotspot("Net-P3", "Japan", "3"));
    phoneBook_.addPartner(hotspot("Net-P1", "Japan", "1"));
    phoneBook_.addPartner(hotspot("Net-P9", "Japan", "9"));
    phoneBook_.addPartner(hotspot("Net-Minus", "Japan", "-1"));
    initialise();

    BriscaHotspotInfo chosen;
    // At an equal, strong signal the row with priority 1 beats the one with priority 3, so a lower
    // number ranks higher.
    std::vector<BriscaHotspotInfo> strongBoth{seen("Net-P3", -60), seen("Net-P1", -60)};
    ASSERT_EQ(roaming_.selectHotspotInfo(&chosen, &strongBoth), 0);
    EXPECT_EQ(chosen.ssid(), "Net-P1");
    EXPECT_EQ(strongBoth[0].priority(), 3);  // the caller's list is completed from the phone book
    EXPECT_EQ(strongBoth[0].countryName(), "Japan");

    // Both signals are weak here, and the one stronger by 1 dBm wins even though its priority is
    // worse. The chosen entry keeps the caller's RSSI.
    std::vector<BriscaHotspotInfo> weakFirst{seen("Net-P1", -85), seen("Net-P3", -84)};
    ASSERT_EQ(roaming_.selectHotspotInfo(&chosen, &weakFirst), 0);
    EXPECT_EQ(chosen.ssid(), "Net-P3");
    EXPECT_EQ(chosen.rssi(), -84);

    // An SSID absent from the phone book is skipped however strong it is.
    std::vector<BriscaHotspotInfo> unknownSkipped{seen("Elsewhere", -40), seen("Net-P3", -70)};
    ASSERT_EQ(roaming_.selectHotspotInfo(&chosen, &unknownSkipped), 0);
    EXPECT_EQ(chosen.ssid(), "Net-P3");

    // Priorities 9 and -1 are not accepted, so a list holding only those selects nothing, just as
    // an empty list does.
    std::vector<BriscaHotspotInfo> badPriorities{seen("Net-P9", -40), seen("Net-Minus", -40)};
    EXPECT_EQ(roaming_.selectHotspotInfo(&chosen, &badPriorities), BriscaResultCode::NoHotspotSelected);
    std::vector<BriscaHotspotInfo> empty;
    EXPECT_EQ(roaming_.selectHotspotInfo(&chosen, &empty), BriscaResultCode::NoHotspotSelected);
    // One unnamed entry rejects the whole list as InvalidParameters, even beside a valid
    // candidate.
    std::vector<BriscaHotspotInfo> unnamed{seen("Net-P1", -40), seen("", -40)};
    EXPECT_EQ(roaming_.selectHotspotInfo(&chosen, &unnamed), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(roaming_.selectHotspotInfo(&chosen, nullptr), BriscaResultCode::InvalidParameters);
}

TEST_F(FacadeOptionsTest, LibraryAndPhoneBookFacts) {
    phoneBook_.setConfig("PBVersion", "1.2.3");
    initialise();

    BriscaSDKInfo sdk;
    ASSERT_EQ(roaming_.getSDKInfo(&sdk), 0);
    // The SDK facts are fixed values, and the update time is compared as the seconds of that date
    // parsed in the local zone.
    EXPECT_EQ(sdk.version(), "2.3.3");
    EXPECT_EQ(sdk.lastUpdateTime(), static_cast<long>(*fnd::DateFormat("yyyy-MM-dd HH:mm:ss").parse("2012-10-23 00:00:00")));
    EXPECT_EQ(sdk.fileName(), "roaming.dylib");

    BriscaPhoneBookInfo phoneBook;
    ASSERT_EQ(roaming_.getPhoneBookInfo(&phoneBook), 0);
    EXPECT_EQ(phoneBook.version(), "1.2.3");
    EXPECT_EQ(phoneBook.fileName(), "roaming.dat");
    EXPECT_EQ(phoneBook.fullFilePath(), home_.path("roamingpb.dat"));

    // The config db is reseeded with old values and the module set up again, so the update below
    // must overwrite existing entries. The time is stored as decimal text.
    config_.set("PhonebookVersion", "1.0.0");
    config_.set("PhonebookLastUpdateTime", "0");
    initialise();
    BriscaPhoneBookInfo update;
    update.setVersion("2.0.0");
    update.setLastUpdateTime(1700000000);
    ASSERT_EQ(roaming_.setPhoneBookInfo(&update), 0);
    std::string stored;
    ASSERT_EQ(BRQConfigDbManager::sharedInstance().getValue(&stored, "PhonebookVersion"), 0);
    EXPECT_EQ(stored, "2.0.0");
    ASSERT_EQ(BRQConfigDbManager::sharedInstance().getValue(&stored, "PhonebookLastUpdateTime"), 0);
    EXPECT_EQ(stored, "1700000000");
    EXPECT_EQ(roaming_.setPhoneBookInfo(nullptr), BriscaResultCode::InvalidParameters);
}

TEST_F(FacadeOptionsTest, LogExportStartsWithTheBackupOrOneSpace) {
    // The exports land in the temporary folder, here the test's own.
    const char* previous = std::getenv("TMPDIR");
    const std::string previousTemporary = previous ? previous : "";
    ::setenv("TMPDIR", home_.root().c_str(), 1);
    initialise();
    std::string path;
    ASSERT_EQ(roaming_.getSDKLogFile(&path), 0);
    const std::string exported = fnd::FileManager::readFile(path).value_or("");
    // The export is a separate copy, so it is removed once read.
    fnd::FileManager::remove(path);
    ASSERT_FALSE(exported.empty());
    // With no backup log present, the export begins with a single space before the current log.
    EXPECT_EQ(exported[0], ' ');
    EXPECT_NE(exported.find("Roaming module initialized"), std::string::npos);

    // With a backup present, the stream starts with the backup's lines. The current log follows,
    // and it already records the stream request itself.
    ASSERT_TRUE(fnd::FileManager::writeAtomically(home_.path("roaming.1.log"), "older lines\n"));
    std::unique_ptr<std::istream> stream;
    ASSERT_EQ(roaming_.getSDKLog(&stream), 0);
    const std::string streamed((std::istreambuf_iterator<char>(*stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(streamed.rfind("older lines\n", 0), 0u);
    EXPECT_NE(streamed.find("try to get log stream"), std::string::npos);
    EXPECT_EQ(roaming_.getSDKLog(nullptr), BriscaResultCode::InvalidParameters);
    if (previous) {
        ::setenv("TMPDIR", previousTemporary.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST_F(FacadeOptionsTest, CollectedInformationOfALoginThatFoundNoGatewayIsMarkedInvalid) {
    // The gateway already counts the user as logged in, so the login finds the internet reachable
    // without meeting a gateway. The collected fields it never filled read "Invalid Value".
    gateway_.setLoggedIn(true);
    initialise();
    ASSERT_EQ(login(), BriscaResultCode::InternetReachable);

    fnd::Value collected;
    ASSERT_EQ(roaming_.getLoginCollectedInfo(&collected), 0);
    EXPECT_EQ(collected["LoginUrl"].string(), "Invalid Value");
    EXPECT_EQ(collected["LocationName"].string(), "Invalid Value");
    EXPECT_EQ(roaming_.getLoginCollectedInfo(nullptr), -1);
}

}  // namespace
