#include "DownloaderManager.h"
#include "ProvinceMapper.h"
#include "http_util_test_fixture.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Paths.h"
#include "UserDefaults.h"
#include "Value.h"

#include "RealmMapServiceFake.h"
#include "TrickleClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using core_test::ServiceClientTest;

class DownloaderManagerTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        useSettings({&realmMap}, [](lab::DeploymentSettings& settings) {
            settings.set("/realm/timeCard", "card.lab.example");
            settings.set("/realm/defaultMobile", "cdma.lab.example");
        });
        DownloaderManager::sharedManager().initialPmapXML();
        ProvinceMapper::sharedManager().LoadXmlFile();
    }

    static std::string inUse() { return fnd::FileManager::readFile(fnd::Paths::documentPath("pmap.xml")).value_or(""); }
    static std::string bundled() {
        return fnd::FileManager::readFile(*fnd::Bundle::main().pathForResource("pmap", "xml")).value_or("");
    }
    static float storedVersion() { return fnd::UserDefaults::standardUserDefaults().floatForKey("hVersion"); }

    void announce(double version, const std::optional<std::string>& url) {
        DownloaderManager::updatePmapXML(version, url);
        ASSERT_TRUE(spinMainUntil([] { return !DownloaderManager::sharedManager().isDownloading(); }));
    }

    lab::RealmMapServiceFake realmMap;
};

TEST_F(DownloaderManagerTest, FirstStartCopiesTheBundlesMapAndStoresVersion22) {
    ASSERT_FALSE(bundled().empty());
    EXPECT_EQ(inUse(), bundled());
    EXPECT_EQ(storedVersion(), 2.2f);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().objectForKey("hVersion"), fnd::Value(2.2f));

    // A map already in place stays.
    ASSERT_TRUE(fnd::FileManager::writeAtomically(fnd::Paths::documentPath("pmap.xml"), std::string("<pmap/>")));
    fnd::UserDefaults::standardUserDefaults().setFloat("hVersion", 2.5f);
    DownloaderManager::sharedManager().initialPmapXML();
    EXPECT_EQ(inUse(), "<pmap/>");
    EXPECT_EQ(storedVersion(), 2.5f);
}

TEST_F(DownloaderManagerTest, OnlyAHigherVersionWithAnAddressStartsADownload) {
    EXPECT_FALSE(DownloaderManager::shouldUpdateWithHversion(2.2f));
    EXPECT_FALSE(DownloaderManager::shouldUpdateWithHversion(static_cast<float>(2.2)));
    EXPECT_FALSE(DownloaderManager::shouldUpdateWithHversion(2.1f));
    EXPECT_TRUE(DownloaderManager::shouldUpdateWithHversion(2.3f));

    announce(2.2f, realmMap.mapUrl());
    announce(2.3f, std::nullopt);
    announce(2.3f, "");
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey("hVersion");
    announce(2.3f, realmMap.mapUrl());
    EXPECT_EQ(realmMap.http().requestCount(), 0u);
    EXPECT_EQ(inUse(), bundled());
}

TEST_F(DownloaderManagerTest, ANewerMapReplacesTheOneInUseAndIsUsedAtOnce) {
    const fnd::Value labRealm = fnd::Value::dictionary({{"sid", "bj"}, {"domain", "cdma.bj.lab.example"}});
    EXPECT_NE(ProvinceMapper::sharedManager().MapProvice("13312345678"), labRealm);
    announce(2.3f, realmMap.mapUrl());

    EXPECT_EQ(realmMap.http().requestCount(), 1u);
    EXPECT_EQ(inUse(), realmMap.map());
    EXPECT_EQ(storedVersion(), 2.3f);
    EXPECT_EQ(ProvinceMapper::sharedManager().sidArray(), (std::vector<std::string>{"bj", "sh"}));
    EXPECT_EQ(ProvinceMapper::sharedManager().MapProvice("13312345678"), labRealm);
    EXPECT_FALSE(fnd::FileManager::exists(fnd::Paths::documentPath("temp/pmap.xml")));
}

TEST_F(DownloaderManagerTest, AMapWithoutProvincesAFailedStatusOrAFailedDownloadChangesNothing) {
    realmMap.setMap("<?xml version=\"1.0\"?><pmap version=\"2.3\"></pmap>");
    announce(2.3f, realmMap.mapUrl());
    realmMap.http().enqueue("GET", lab::RealmMapServiceFake::kPath, lab::Answer::make(404, "gone"));
    announce(2.3f, realmMap.mapUrl());
    // Twice: a client retries once when a reused connection closes without an answer.
    realmMap.http().enqueue("GET", lab::RealmMapServiceFake::kPath, lab::Answer::reset());
    realmMap.http().enqueue("GET", lab::RealmMapServiceFake::kPath, lab::Answer::reset());
    announce(2.3f, realmMap.mapUrl());

    EXPECT_GE(realmMap.http().requestCount(), 3u);
    EXPECT_EQ(inUse(), bundled());
    EXPECT_EQ(storedVersion(), 2.2f);
    EXPECT_FALSE(fnd::FileManager::exists(fnd::Paths::documentPath("temp/pmap.xml")));
    EXPECT_EQ(ProvinceMapper::sharedManager().sidArray().front(), "bj");
    EXPECT_GT(ProvinceMapper::sharedManager().sidArray().size(), 2u);
}

TEST_F(DownloaderManagerTest, APartialDownloadIsResumed) {
    const std::string map = realmMap.map();
    ASSERT_TRUE(fnd::FileManager::createDirectories(fnd::Paths::documentPath("temp")));
    ASSERT_TRUE(fnd::FileManager::writeAtomically(fnd::Paths::documentPath("temp/pmap.xml.temp"), map.substr(0, 100)));
    announce(2.3f, realmMap.mapUrl());

    const auto requests = realmMap.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Range"), "bytes=100-");
    EXPECT_EQ(inUse(), map);
    EXPECT_EQ(storedVersion(), 2.3f);
}

// An announced version is taken only when a float holds it. A number past a float's range, an
// infinity or no number at all neither starts a download nor is stored, and the next newer map is
// taken as ever; a text is read as the report's reply reads it. A stored version that is no finite
// number (as an announcement of 1e39 once left) is older than any.
TEST_F(DownloaderManagerTest, OnlyAVersionAFloatHoldsIsTakenAndALaterMapStillIs) {
    const float largest = std::numeric_limits<float>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct Case {
        const char* name;
        fnd::Value announced;
        std::optional<float> taken;
    } cases[] = {
        {"past a float's range", 1e39, std::nullopt},
        {"past it below", -1e39, std::nullopt},
        {"infinity", infinity, std::nullopt},
        {"minus infinity", -infinity, std::nullopt},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"past the range, as text", "1e39", std::nullopt},
        {"infinity, as text", "inf", std::nullopt},
        {"not a number, as text", "nan", std::nullopt},
        {"the largest float", static_cast<double>(largest), largest},
        {"the largest float as it prints", 3.4028235e38, largest},
        {"a version", 2.3, 2.3f},
        {"a version, as text", "2.3", 2.3f},
    };
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setFloat("hVersion", 2.2f);
        const std::size_t downloads = realmMap.http().requestCount();
        announce(c.announced.doubleValue(), realmMap.mapUrl());
        if (c.taken) {
            EXPECT_EQ(realmMap.http().requestCount(), downloads + 1);
            EXPECT_EQ(storedVersion(), *c.taken);
            continue;
        }
        EXPECT_EQ(realmMap.http().requestCount(), downloads);
        EXPECT_EQ(storedVersion(), 2.2f);
        announce(2.4f, realmMap.mapUrl());
        EXPECT_EQ(realmMap.http().requestCount(), downloads + 1);
        EXPECT_EQ(storedVersion(), 2.4f);
    }

    defaults.setFloat("hVersion", std::numeric_limits<float>::infinity());
    const std::size_t downloads = realmMap.http().requestCount();
    announce(2.4f, realmMap.mapUrl());
    EXPECT_EQ(realmMap.http().requestCount(), downloads + 1);
    EXPECT_EQ(storedVersion(), 2.4f);
}

// A map past the download's maximum, announced or without end, is dropped with whatever arrived
// of it; the next announcement downloads afresh.
TEST_F(DownloaderManagerTest, AMapLongerThanTheMaximumChangesNothingAndLeavesNoFile) {
    const std::string padded = realmMap.map() + "<!--" + std::string(DownloaderManager::kMaximumMapLength, 'x') + "-->";
    const std::vector<std::pair<const char*, lab::Answer>> cases = {
        {"announced longer", lab::Answer::make(200, padded, "text/xml")},
        {"without length or end", lab::Answer::endless("<!-- -->", "text/xml")},
    };
    for (const auto& [name, answer] : cases) {
        SCOPED_TRACE(name);
        realmMap.http().enqueue("GET", lab::RealmMapServiceFake::kPath, answer);
        announce(2.3f, realmMap.mapUrl());
        EXPECT_TRUE(inUse() == bundled()) << "the map in use changed";
        EXPECT_EQ(storedVersion(), 2.2f);
        EXPECT_FALSE(fnd::FileManager::exists(fnd::Paths::documentPath("temp/pmap.xml")));
        EXPECT_FALSE(fnd::FileManager::exists(fnd::Paths::documentPath("temp/pmap.xml.temp")));
    }
    announce(2.3f, realmMap.mapUrl());
    EXPECT_EQ(realmMap.http().requests().back().header("Range"), std::nullopt);
    EXPECT_EQ(inUse(), realmMap.map());
}

// A map trickled a byte at a time never lets the wait for progress run out; the download still ends
// a minute after it began, so a later announcement downloads again, resuming from what arrived.
TEST_F(DownloaderManagerTest, ATrickledMapEndsAfterAMinuteAndTheNextAnnouncementResumesIt) {
    realmMap.http().enqueue("GET", lab::RealmMapServiceFake::kPath,
                            lab::Answer::trickle(realmMap.map(), std::chrono::milliseconds(1), "text/xml"));
    const double start = fnd::Clock::now();
    test_support::TrickleClock clock(realmMap.http(), 5, 30);
    DownloaderManager::updatePmapXML(2.3f, realmMap.mapUrl());
    ASSERT_TRUE(spinMainUntil([] { return !DownloaderManager::sharedManager().isDownloading(); }));
    const double elapsed = fnd::Clock::now() - start;
    clock.stop();
    EXPECT_GE(elapsed, 60);
    EXPECT_LE(elapsed, 65) << "the clock may take one more step before the download ends";
    EXPECT_EQ(inUse(), bundled());
    const std::string arrived = fnd::FileManager::readFile(fnd::Paths::documentPath("temp/pmap.xml.temp")).value_or("");
    ASSERT_FALSE(arrived.empty());

    announce(2.3f, realmMap.mapUrl());
    ASSERT_EQ(realmMap.http().requestCount(), 2u);
    EXPECT_EQ(realmMap.http().requests().back().header("Range"), "bytes=" + std::to_string(arrived.size()) + "-");
}

TEST_F(DownloaderManagerTest, AnnouncementsDuringADownloadAreLeftForLater) {
    realmMap.http().enqueue("GET", lab::RealmMapServiceFake::kPath,
                            lab::Answer::make(200, realmMap.map(), "text/xml").heldUntilRelease());
    DownloaderManager::updatePmapXML(2.3f, realmMap.mapUrl());
    ASSERT_TRUE(spinMainUntil([&] { return realmMap.http().requestCount() == 1; }));
    DownloaderManager::updatePmapXML(2.4f, realmMap.mapUrl());
    realmMap.http().release();
    ASSERT_TRUE(spinMainUntil([] { return !DownloaderManager::sharedManager().isDownloading(); }));

    EXPECT_EQ(realmMap.http().requestCount(), 1u);
    EXPECT_EQ(storedVersion(), 2.3f);
    EXPECT_EQ(inUse(), realmMap.map());
}

}  // namespace
