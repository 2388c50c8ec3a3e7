#include "BRQPhoneBookDbRecord.h"
#include "BriscaResultCode.h"
#include "FileClock.h"
#include "LoopSpin.h"
#include "PhoneBookFile.h"
#include "RunLoop.h"
#include "Task.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using roaming_test::partner;

class PhoneBookLookupTest : public roaming_test::PhoneBookFile {
protected:
    void SetUp() override {
        PhoneBookFile::SetUp();
        seed::PhoneBookBuilder builder;
        for (const char* ssid : {"Air", "Free.*", "abc|abcdef", "cafe-net", "Cafe-Net", "P.*", "Plaza", "Lantern.*",
                                 "Lan.*", "[unclosed", "Harbour-WiFi"}) {
            builder.addPartner(partner(ssid));
        }
        install(builder);
    }
};

TEST_F(PhoneBookLookupTest, ResolvesTheCurrentSSIDByTheFirstMatchRule) {
    struct Case {
        const char* current;
        std::optional<std::string> stored;
    } cases[] = {
        {"Harbour-WiFi", "Harbour-WiFi"},   // exact
        {"HARBOUR-wifi", "Harbour-WiFi"},   // exact, ignoring letter case
        {"CAFE-NET", "Cafe-Net"},           // two spellings: the first in ascending byte order
        {"free-wifi", "Free.*"},            // pattern over the whole SSID, ignoring case
        {"plaza", "Plaza"},                 // an equal value beats an earlier pattern
        {"Lantern-5G", "Lan.*"},            // of two patterns the first in ascending order
        {"Airport", std::nullopt},          // a plain value does not match a longer SSID
        {"abcdef", std::nullopt},           // the first match found is "abc", not the whole SSID
        {"abc", "abc|abcdef"},
        {"x-Free-y", std::nullopt},         // a match must start at the first character
        {"unknown", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(phoneBook().fuzzyMatch(c.current), c.stored);
    }
}

TEST_F(PhoneBookLookupTest, RecordLookupBySSIDUsesThePhoneBooksSpelling) {
    struct Case {
        const char* current;
        const char* stored;
    } cases[] = {{"free-wifi", "Free.*"}, {"cafe-NET", "Cafe-Net"}, {"harbour-wifi", "Harbour-WiFi"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        BRQPhoneBookDbRecord record;
        ASSERT_EQ(phoneBook().getRecord(&record, "SSID", c.current), BriscaResultCode::Success);
        EXPECT_EQ(record.ssid(), c.stored);
        std::vector<BRQPhoneBookDbRecord> records;
        ASSERT_EQ(phoneBook().getAllRecords(&records, "SSID", c.current), BriscaResultCode::Success);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].ssid(), c.stored);
    }
}

TEST_F(PhoneBookLookupTest, AnSSIDThatMatchesNothingFailsAndLeavesTheOutParameter) {
    BRQPhoneBookDbRecord record;
    record.setSsid("untouched");
    EXPECT_EQ(phoneBook().getRecord(&record, "SSID", "Airport"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(record.ssid(), "untouched");
    std::vector<BRQPhoneBookDbRecord> records(1);
    EXPECT_EQ(phoneBook().getAllRecords(&records, "SSID", "Airport"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(PhoneBookLookupTest, MissingArgumentsFail) {
    BRQPhoneBookDbRecord record;
    EXPECT_EQ(phoneBook().getRecord(nullptr, "SSID", "Air"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getRecord(&record, "", "Air"), BriscaResultCode::PhoneBookQueryFailed);
    EXPECT_EQ(phoneBook().getRecord(&record, "SSID", ""), BriscaResultCode::PhoneBookQueryFailed);
}

// The resolved SSIDs follow the file: a book rewritten in place (same path, same size, within
// the same clock tick) and a book moved over the old one, as the module updater does, are both
// read anew.
TEST_F(PhoneBookLookupTest, ARewrittenOrReplacedPhoneBookIsReadAnew) {
    ASSERT_EQ(phoneBook().fuzzyMatch("harbour-wifi"), "Harbour-WiFi");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        seed::PhoneBookBuilder rewritten;
        const std::string ssid = "Harbour-" + std::to_string(round);
        rewritten.addPartner(partner(ssid));
        rewritten.addPartner(partner("Ferry.*"));
        install(rewritten);
        EXPECT_EQ(phoneBook().fuzzyMatch("harbour-wifi"), std::nullopt);
        EXPECT_EQ(phoneBook().fuzzyMatch("HARBOUR-" + std::to_string(round)), ssid);
        EXPECT_EQ(phoneBook().fuzzyMatch("ferry-1"), "Ferry.*");
    }

    seed::PhoneBookBuilder update;
    update.addPartner(partner("Lighthouse"));
    const std::string downloaded = home_.path("roamingpb.dat.new");
    std::string error;
    ASSERT_TRUE(update.write(downloaded, &error)) << error;
    ASSERT_EQ(std::rename(downloaded.c_str(), path_.c_str()), 0);
    EXPECT_EQ(phoneBook().fuzzyMatch("lighthouse"), "Lighthouse");
    EXPECT_EQ(phoneBook().fuzzyMatch("ferry-1"), std::nullopt);

    ASSERT_EQ(std::remove(path_.c_str()), 0);
    EXPECT_EQ(phoneBook().fuzzyMatch("lighthouse"), std::nullopt);
}

// The index is built on a thread of the phone book's own; the first lookup serves its thread's
// loop until the index is there (a call queued before it runs first), later lookups answer at once.
TEST_F(PhoneBookLookupTest, TheFirstLookupServesItsThreadsLoopWhileTheIndexIsBuilt) {
    test_support::waitUntilClockPasses(path_);
    bool served = false;
    fnd::RunLoop::current().post([&] { served = true; });
    EXPECT_EQ(phoneBook().fuzzyMatch("harbour-wifi"), "Harbour-WiFi");
    EXPECT_TRUE(served);

    served = false;
    fnd::RunLoop::current().post([&] { served = true; });
    EXPECT_EQ(phoneBook().fuzzyMatch("free-wifi"), "Free.*");
    EXPECT_FALSE(served);
    test_support::serveReady();
}

TEST_F(PhoneBookLookupTest, FirstLookupsFromSeveralThreadsAtOnceAllGetTheAnswer) {
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (phoneBook().fuzzyMatch("cafe-NET") == "Cafe-Net") ++answered;
        });
    }
    EXPECT_EQ(phoneBook().fuzzyMatch("LANTERN-5g"), "Lan.*");
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered, 4);
}

// The main thread's first lookup queues the index build while every worker of the pool is busy;
// one of them, a task, looks up too. It never waits for the queued build (four such lookups would
// hold every worker): it builds on its own thread and answers while the others still hold theirs.
TEST_F(PhoneBookLookupTest, ALookupFromATaskBuildsTheIndexThatWaitsForAWorker) {
    std::atomic<int> busy{0};
    std::atomic<bool> lookUp{false};
    std::atomic<bool> release{false};
    std::atomic<bool> answered{false};
    std::optional<std::string> fromTask;
    std::vector<std::shared_ptr<fnd::Task>> tasks;
    for (int i = 1; i < fnd::WorkerPool::kSharedWorkers; ++i) {
        tasks.push_back(std::make_shared<fnd::Task>([&] {
            ++busy;
            test_support::waitUntil([&] { return release.load(); });
        }));
    }
    tasks.push_back(std::make_shared<fnd::Task>([&] {
        ++busy;
        test_support::waitUntil([&] { return lookUp.load(); });
        fromTask = phoneBook().fuzzyMatch("cafe-NET");
        answered = true;
    }));
    for (const auto& task : tasks) ASSERT_TRUE(fnd::WorkerPool::shared().submit(task));
    ASSERT_TRUE(test_support::waitUntil([&] { return busy == fnd::WorkerPool::kSharedWorkers; }));

    // Runs while the main thread's lookup waits for the build it queued.
    bool answeredWhileHeld = false;
    fnd::RunLoop::current().post([&] {
        lookUp = true;
        answeredWhileHeld = test_support::waitUntil([&] { return answered.load(); });
        release = true;
    });
    EXPECT_EQ(phoneBook().fuzzyMatch("LANTERN-5g"), "Lan.*");
    EXPECT_TRUE(answeredWhileHeld);
    const auto deadline = std::chrono::steady_clock::now() + test_support::kWaitLimit;
    for (const auto& task : tasks) ASSERT_TRUE(task->waitUntilEnded(deadline));
    EXPECT_EQ(fromTask, "Cafe-Net");
}

class PhoneBookRowsTest : public roaming_test::PhoneBookFile {};

TEST_F(PhoneBookRowsTest, SeveralRowsOfOneSSIDComeInTableOrderAndTheFirstIsTheRecord) {
    seed::PhoneBookBuilder builder;
    auto first = partner("Harbour-WiFi", "Hong Kong", "Harbour Telecom");
    first.loginURLSubstr = "login.harbour.example";
    auto second = partner("Harbour-WiFi", "Hong Kong", "Harbour Metro");
    second.loginURLSubstr = "portal.metro.example|metro-gw.example";
    builder.addPartner(partner("Zeta", "Hong Kong"));
    builder.addPartner(first);
    builder.addPartner(second);
    builder.addPartner(partner("Alpha", "Hong Kong"));
    builder.addPartner(partner("Other", "Japan"));
    install(builder);

    BRQPhoneBookDbRecord record;
    ASSERT_EQ(phoneBook().getRecord(&record, "SSID", "harbour-wifi"), BriscaResultCode::Success);
    EXPECT_EQ(record.operatorName(), "Harbour Telecom");
    EXPECT_EQ(record._id(), 2);

    std::vector<BRQPhoneBookDbRecord> records;
    ASSERT_EQ(phoneBook().getAllRecords(&records, "SSID", "Harbour-WiFi"), BriscaResultCode::Success);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].loginURLSubstr(), "login.harbour.example");
    EXPECT_EQ(records[1].loginURLSubstr(), "portal.metro.example|metro-gw.example");

    // By country: sorted by SSID.
    ASSERT_EQ(phoneBook().getAllRecords(&records, "CountryName", "Hong Kong"), BriscaResultCode::Success);
    std::vector<std::string> ssids;
    for (const auto& r : records) ssids.push_back(r.ssid());
    EXPECT_EQ(ssids, (std::vector<std::string>{"Alpha", "Harbour-WiFi", "Harbour-WiFi", "Zeta"}));

    // A lookup that matches no row: 1000, the list as it was.
    EXPECT_EQ(phoneBook().getAllRecords(&records, "CountryName", "France"), BriscaResultCode::GeneralFailure);
    EXPECT_EQ(records.size(), 4u);
    EXPECT_EQ(phoneBook().getRecord(&record, "CustomerName", "Nobody"), BriscaResultCode::GeneralFailure);
    EXPECT_EQ(record.operatorName(), "Harbour Telecom");
}

TEST_F(PhoneBookRowsTest, NumberColumnsReadLikeADecimalConversion) {
    seed::PhoneBookBuilder builder;
    auto row = partner("Numbers");
    row.retailRate = "  +0.25 per minute";
    row.commercialTime = "4294967297";  // 2^32 + 1: kept in 32 bits
    row.expiredTime = "-12abc";
    row.roamingPriority = "abc";
    builder.addPartner(row);
    install(builder);

    BRQPhoneBookDbRecord record;
    ASSERT_EQ(phoneBook().getRecord(&record, "SSID", "Numbers"), BriscaResultCode::Success);
    EXPECT_FLOAT_EQ(record.retailRate(), 0.25f);
    EXPECT_EQ(record.commercialTime(), 1);
    EXPECT_EQ(record.expiredTime(), -12);
    EXPECT_EQ(record.roamingPriority(), 0);
}

}  // namespace
