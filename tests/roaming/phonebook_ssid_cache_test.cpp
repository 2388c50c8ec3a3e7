#include "BRQPhoneBookSsidCache.h"
#include "BriscaResultCode.h"
#include "FileClock.h"
#include "FileManager.h"
#include "PhoneBookFile.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using roaming_test::partner;
using Strings = std::vector<std::string>;

timespec at(time_t seconds, long nanoseconds = 0) {
    timespec time{};
    time.tv_sec = seconds;
    time.tv_nsec = nanoseconds;
    return time;
}

fnd::FileIdentity phoneBookIdentity() {
    fnd::FileIdentity file;
    file.path = "/container/Documents/roamingpb.dat";
    file.device = 2049;
    file.inode = 0xFFFF'FFFF'FFFF'FF00;  // above 2^63: kept through the signed integers of the list
    file.size = 24576;
    file.modified = at(1'700'000'000, 250'000'000);
    file.changed = at(1'700'000'000, 500'000'000);
    return file;
}

class PhoneBookSsidCacheTest : public ::testing::Test {
protected:
    roaming_test::TemporaryHome home_;
    BRQPhoneBookSsidCache cache_{home_.path("ssids.plist")};
};

struct IdentityCase {
    const char* name;
    std::function<void(fnd::FileIdentity&)> change;
};

void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

class PhoneBookSsidCacheIdentityTest : public PhoneBookSsidCacheTest,
                                       public ::testing::WithParamInterface<IdentityCase> {};

// A list kept for one file says nothing of a file that differs from it in any part of its identity.
TEST_P(PhoneBookSsidCacheIdentityTest, AListStandsOnlyForTheFileItWasReadFrom) {
    const fnd::FileIdentity read = phoneBookIdentity();
    cache_.store(read, at(1'700'000'001), {"Harbour-WiFi", "Sakura-Free"});
    ASSERT_EQ(cache_.load(read), (Strings{"Harbour-WiFi", "Sakura-Free"}));

    fnd::FileIdentity now = read;
    GetParam().change(now);
    EXPECT_EQ(cache_.load(now), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PhoneBookSsidCacheIdentityTest,
    ::testing::Values(IdentityCase{"AnotherPath", [](fnd::FileIdentity& f) { f.path += ".old"; }},
                      IdentityCase{"AnotherDevice", [](fnd::FileIdentity& f) { f.device += 1; }},
                      IdentityCase{"AnotherInode", [](fnd::FileIdentity& f) { f.inode -= 1; }},
                      IdentityCase{"AnotherSize", [](fnd::FileIdentity& f) { f.size += 1; }},
                      IdentityCase{"ModifiedLater", [](fnd::FileIdentity& f) { f.modified.tv_nsec += 1; }},
                      IdentityCase{"StatusChangedLater", [](fnd::FileIdentity& f) { f.changed.tv_sec += 1; }}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

// A file changed in the tick of the read may have changed after it without its times showing it.
TEST_F(PhoneBookSsidCacheTest, AListReadInTheTickOfTheFilesLastChangeIsNotTrusted) {
    const fnd::FileIdentity file = phoneBookIdentity();
    cache_.store(file, file.changed, {"Harbour-WiFi"});
    EXPECT_EQ(cache_.load(file), std::nullopt);
    cache_.store(file, at(file.changed.tv_sec, file.changed.tv_nsec + 1), {"Harbour-WiFi"});
    EXPECT_EQ(cache_.load(file), Strings{"Harbour-WiFi"});
}

TEST_F(PhoneBookSsidCacheTest, AnEmptyListIsKeptAsWellAsAFullOne) {
    const fnd::FileIdentity file = phoneBookIdentity();
    cache_.store(file, at(1'700'000'001), {});
    EXPECT_EQ(cache_.load(file), Strings{});
}

TEST_F(PhoneBookSsidCacheTest, AMissingOrDamagedCacheGivesNothing) {
    const fnd::FileIdentity file = phoneBookIdentity();
    EXPECT_EQ(cache_.load(file), std::nullopt);
    const struct {
        const char* name;
        const char* text;
    } damaged[] = {
        {"not a property list", "garbage"},
        {"not a dictionary", "<plist><array/></plist>"},
        {"no identity", "<plist><dict><key>ssids</key><array/></dict></plist>"},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fnd::FileManager::writeAtomically(cache_.path(), c.text));
        EXPECT_EQ(cache_.load(file), std::nullopt);
    }
}

// SSIDs come back byte for byte, whatever bytes they hold (the phone book's values are bytes).
TEST_F(PhoneBookSsidCacheTest, EverySSIDComesBackByteForByte) {
    const fnd::FileIdentity file = phoneBookIdentity();
    const Strings ssids = {"", "Caf\xc3\xa9-Gare", "\xff\xfe-raw", std::string("nul\0inside", 10), std::string(300, 'w')};
    cache_.store(file, at(1'700'000'001), ssids);
    EXPECT_EQ(cache_.load(file), ssids);
}

// A list whose bytes were cut short, or one kept in an earlier layout, is read again from the book.
TEST_F(PhoneBookSsidCacheTest, AListThatCannotBeReadWholeGivesNothing) {
    const fnd::FileIdentity file = phoneBookIdentity();
    const struct {
        const char* name;
        std::function<void(fnd::Value&)> damage;
    } cases[] = {
        {"cut short", [](fnd::Value& stored) {
             fnd::Value::Bytes bytes = stored.get("ssidList").bytes();
             bytes.pop_back();
             stored.set("ssidList", fnd::Value(bytes));
         }},
        {"a length without its end", [](fnd::Value& stored) { stored.set("ssidList", fnd::Value(fnd::Value::Bytes{0x80})); }},
        {"earlier layout", [](fnd::Value& stored) {
             stored.remove("ssidList");
             stored.set("ssids", fnd::Value::array({"Harbour-WiFi"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache_.store(file, at(1'700'000'001), {"Harbour-WiFi", "Sakura-Free"});
        std::optional<fnd::Value> stored = fnd::PropertyList::readFile(cache_.path());
        ASSERT_TRUE(stored);
        c.damage(*stored);
        ASSERT_TRUE(fnd::PropertyList::writeFile(cache_.path(), *stored));
        EXPECT_EQ(cache_.load(file), std::nullopt);
    }
}

class PhoneBookSsidListTest : public roaming_test::PhoneBookFile {
protected:
    void SetUp() override {
        PhoneBookFile::SetUp();
        seed::PhoneBookBuilder builder;
        builder.addPartner(partner("Sakura-Free"));
        builder.addPartner(partner("Harbour-WiFi"));
        install(builder);
    }
};

// Once the phone book is older than the read, its SSID list comes from the cache (a list put there
// for the same file is what the next reader answers, without the phone book being queried), until
// the phone book is replaced.
TEST_F(PhoneBookSsidListTest, TheListOfAnUnchangedPhoneBookComesFromTheCache) {
    test_support::waitUntilClockPasses(path_);
    Strings values;
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID"), BriscaResultCode::Success);
    EXPECT_EQ(values, (Strings{"Harbour-WiFi", "Sakura-Free"}));

    const BRQPhoneBookSsidCache cache;
    const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path_);
    ASSERT_TRUE(file);
    ASSERT_EQ(cache.load(*file), values);
    cache.store(*file, fnd::FileIdentity::coarseNow(), {"Kept-Only"});
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID"), BriscaResultCode::Success);
    EXPECT_EQ(values, Strings{"Kept-Only"});
    EXPECT_EQ(phoneBook().fuzzyMatch("kept-only"), "Kept-Only");

    seed::PhoneBookBuilder replaced;
    replaced.addPartner(partner("Lighthouse"));
    install(replaced);
    ASSERT_EQ(phoneBook().getAllValues(&values, "SSID"), BriscaResultCode::Success);
    EXPECT_EQ(values, Strings{"Lighthouse"});
}

// The library set up afresh (initWithDbPath) reads the index again, from the cache while it stands
// for the book; until then the index kept from the first lookup answers.
TEST_F(PhoneBookSsidListTest, TheIndexIsReadAgainWhenTheLibraryIsSetUpAfresh) {
    test_support::waitUntilClockPasses(path_);
    ASSERT_EQ(phoneBook().fuzzyMatch("sakura-free"), "Sakura-Free");
    const std::optional<fnd::FileIdentity> file = fnd::FileIdentity::of(path_);
    ASSERT_TRUE(file);
    BRQPhoneBookSsidCache().store(*file, fnd::FileIdentity::coarseNow(), {"Kept-Only"});
    EXPECT_EQ(phoneBook().fuzzyMatch("kept-only"), std::nullopt);
    EXPECT_EQ(phoneBook().fuzzyMatch("sakura-free"), "Sakura-Free");

    phoneBook().initWithDbPath(path_);
    EXPECT_EQ(phoneBook().fuzzyMatch("kept-only"), "Kept-Only");
    EXPECT_EQ(phoneBook().fuzzyMatch("sakura-free"), std::nullopt);
}

}  // namespace
