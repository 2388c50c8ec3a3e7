/*
 * Tests UserDefaults, a key-value store saved as a property-list file under Paths::preferences().
 * Keys marked with keepApart are stored in cache files of their own under Paths::caches(). The
 * fixture gives each test a fresh temporary home and resets the shared instance to it, so all
 * files land there. Changes stay in memory until synchronize writes them with owner-only mode, and
 * only files whose contents changed are replaced; the tests check this through inode numbers.
 * Unreadable files are renamed to ".unreadable" and reported once through takeSetAsideFile. A read
 * that fails for a passing reason, simulated with DescriptorsUsedUp, leaves the store empty until
 * a later read succeeds; the run's changes are then laid over what the file holds.
 */
#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <thread>

#include "Bundle.h"
#include "FileManager.h"
#include "HostileLists.h"
#include "Paths.h"
#include "PropertyList.h"

#include "DescriptorsUsedUp.h"
#include "LogFile.h"
#include "NamedPipes.h"
#include "NotWrittenAnnouncements.h"
#include "SetAsideAnnouncements.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the buffer must be a writable array; afterwards
        // it holds the created folder's name.
        char pattern[] = "/tmp/tivoro-defaults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        Paths::setHome(root_);
        // Called after setHome so the shared instance points at this test's preferences folder
        // before any test uses it.
        UserDefaults::resetStandard();
        path_ = Paths::preferences() + "/test.plist";
    }
    void TearDown() override {
        Paths::setHome("");
        fs::remove_all(root_);
    }
    std::string root_;
    std::string path_;
};

// Sets a value of every setter type, synchronizes, and reads each back through a new object on the
// same path. Two values need an exact round trip through the file: the integer 1700000000123,
// which does not fit in 32 bits, and the float 2.2f, compared with exact equality.
TEST_F(UserDefaultsTest, ValuesSurviveARestartOfTheObject) {
    {
        UserDefaults defaults(path_);
        defaults.setObject("lastAccount", "13800138000");
        defaults.setObject("welcomeAd", Value(Value::Bytes{1, 2, 3}));
        defaults.setObject("tracks", Value::array({"http://a", "http://b"}));
        defaults.setObject("appsDic", Value::dictionary({{"list", Value::array({})}}));
        defaults.setInteger("signinDate", std::int64_t(1700000000123));
        defaults.setInteger("PayType", 1);
        defaults.setDouble("lastPoints", 12.5);
        defaults.setFloat("hVersion", 2.2f);
        defaults.setBool("roamingDisable", true);
        std::string error;
        ASSERT_TRUE(defaults.synchronize(&error)) << error;
    }
    const UserDefaults restarted(path_);
    EXPECT_EQ(restarted.stringForKey("lastAccount"), "13800138000");
    EXPECT_EQ(restarted.dataForKey("welcomeAd"), (Value::Bytes{1, 2, 3}));
    EXPECT_EQ(restarted.arrayForKey("tracks"), (Value::Array{"http://a", "http://b"}));
    EXPECT_EQ(Value(*restarted.dictionaryForKey("appsDic")), Value::dictionary({{"list", Value::array({})}}));
    EXPECT_EQ(restarted.int64ForKey("signinDate"), 1700000000123);
    EXPECT_EQ(restarted.integerForKey("PayType"), 1);
    EXPECT_EQ(restarted.doubleForKey("lastPoints"), 12.5);
    EXPECT_EQ(restarted.floatForKey("hVersion"), 2.2f);
    EXPECT_TRUE(restarted.boolForKey("roamingDisable"));
}

// A missing key reads as null or an empty optional for object getters, 0 for numbers, and false
// for bool.
TEST_F(UserDefaultsTest, MissingKeysGiveThePlatformDefaults) {
    const UserDefaults defaults(path_);
    EXPECT_FALSE(defaults.hasKey("version"));
    EXPECT_TRUE(defaults.objectForKey("version").isNull());
    EXPECT_FALSE(defaults.stringForKey("version"));
    EXPECT_FALSE(defaults.dataForKey("version"));
    EXPECT_FALSE(defaults.arrayForKey("version"));
    EXPECT_FALSE(defaults.dictionaryForKey("version"));
    EXPECT_EQ(defaults.integerForKey("version"), 0);
    EXPECT_EQ(defaults.int64ForKey("version"), 0);
    EXPECT_EQ(defaults.doubleForKey("version"), 0);
    EXPECT_FALSE(defaults.boolForKey("version"));
}

// Getters convert between types. The text "42" reads as the integer 42, and the integer 7 as the
// text "7". An array has no text form, text is not data, and a number is not an array. A nonzero
// number reads as true.
TEST_F(UserDefaultsTest, GettersConvertLikeThePlatform) {
    UserDefaults defaults(path_);
    defaults.setObject("text number", "42");
    defaults.setInteger("number", 7);
    defaults.setObject("list", Value::array({1}));
    EXPECT_EQ(defaults.integerForKey("text number"), 42);
    EXPECT_EQ(defaults.stringForKey("number"), "7");
    EXPECT_FALSE(defaults.stringForKey("list"));
    EXPECT_FALSE(defaults.dataForKey("text number"));
    EXPECT_FALSE(defaults.arrayForKey("number"));
    EXPECT_TRUE(defaults.boolForKey("number"));
}

// Removing a key and storing a null Value must both delete it, which the check after reloading
// from disk confirms.
TEST_F(UserDefaultsTest, RemovingAndStoringNullDeleteTheKey) {
    UserDefaults defaults(path_);
    defaults.setObject("a", "1");
    defaults.setObject("b", "2");
    ASSERT_TRUE(defaults.synchronize());
    defaults.removeObjectForKey("a");
    defaults.setObject("b", Value());
    ASSERT_TRUE(defaults.synchronize());
    const UserDefaults restarted(path_);
    EXPECT_FALSE(restarted.hasKey("a"));
    EXPECT_FALSE(restarted.hasKey("b"));
}

// Until synchronize nothing reaches disk: the file does not exist, and a second object on the same
// path does not see the key. The written file's permission bits must then be exactly 0600.
TEST_F(UserDefaultsTest, OnlySynchronizeWritesAndTheFileIsOwnerOnly) {
    UserDefaults defaults(path_);
    defaults.setObject("lastPassword", "secret");
    EXPECT_FALSE(FileManager::exists(path_));
    EXPECT_FALSE(UserDefaults(path_).hasKey("lastPassword"));
    ASSERT_TRUE(defaults.synchronize());
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The test relies on each write replacing the file with a new one. An unchanged inode after the
// second synchronize therefore shows that storing an equal value wrote nothing. The third step
// stores the number 0 where the text "0" was. Values compare by type, so this counts as a change,
// gives a new inode, and reads back as a number.
TEST_F(UserDefaultsTest, StoringTheValueAKeyHoldsLeavesNothingToWrite) {
    UserDefaults defaults(path_);
    defaults.setObject("timeBase", "0");
    ASSERT_TRUE(defaults.synchronize());
    struct stat written {};
    ASSERT_EQ(::stat(path_.c_str(), &written), 0);

    defaults.setObject("timeBase", "0");
    ASSERT_TRUE(defaults.synchronize());
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, written.st_ino);

    defaults.setObject("timeBase", 0);  // a number is another value than the text "0"
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, written.st_ino);
    EXPECT_EQ(UserDefaults(path_).objectForKey("timeBase"), Value(0));
}

// A null Value inside an array has no property-list form, so synchronize fails with a message. The
// file from the earlier successful synchronize must still hold "good".
TEST_F(UserDefaultsTest, AValueWithoutPropertyListFormFailsToSynchronize) {
    UserDefaults defaults(path_);
    defaults.setObject("good", 1);
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject("bad", Value::array({Value()}));
    std::string error;
    EXPECT_FALSE(defaults.synchronize(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(UserDefaults(path_).hasKey("good"));
}

// A 149-byte binary list: {"ExploreContentOfLastSession": A18} where each array A(n) holds
// A(n-1) twice and A0 is true. Expanded, it is a tree of more than half a million objects.
std::string sharedArraysPreferences() {
    std::string bytes = "bplist00";
    std::string offsets;
    // Records the object's start as a single byte of the offset table, which works because the
    // whole list stays under 256 bytes, then appends its encoding. An object's number is the order
    // in which it was added.
    const auto object = [&](std::string encoded) {
        offsets += static_cast<char>(bytes.size());
        bytes += encoded;
    };
    constexpr int kLevels = 18;
    // Object 0 is the top dictionary and object 1 its key; the arrays follow as objects 2 to 19,
    // A18 first.
    object("\xd1\x01\x02");
    object(std::string("\x5f\x10\x1b") + "ExploreContentOfLastSession");
    for (int level = 0; level < kLevels; ++level) {
        // The array added at this level is object 2 + level and points twice at object 3 + level,
        // the next one added, so the chain ends at object 20.
        const char next = static_cast<char>(3 + level);
        object(std::string("\xa2") + next + next);
    }
    // Object 20, the true value that is A0.
    object("\x09");
    // Byte 96, where the offset table starts.
    const std::size_t table = bytes.size();
    bytes += offsets;
    const auto bigEndian = [&bytes](std::uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    };
    // The trailer: six unused bytes, the two one-byte sizes, then three big-endian 8-byte numbers.
    // These are the object count (21), the top object (0) and the offset table's position (96).
    bytes += std::string(6, '\0');
    bytes += "\x01\x01";  // offset and reference sizes
    bigEndian(offsets.size());
    bigEndian(0);  // the top object
    bigEndian(table);
    return bytes;
}

// A file that is there but cannot be read (damaged, nested past what readers take, or sharing
// objects far beyond what it stores) is set aside and never overwritten; the log says where it
// went, and the defaults start empty.
TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideAndStartsEmpty) {
    const struct {
        const char* name;
        std::string bytes;
        const char* cause;
    } cases[] = {
        {"damaged", "bplist00 broken", "not a property list"},
        {"149 bytes sharing one array 18 levels deep", sharedArraysPreferences(), "bytes of memory"},
        {"a binary list 90,000 levels deep", test_support::hostile::nestedBinaryList(90'000),
         "nested more than 512 levels deep"},
        {"an XML list 180,000 levels deep", test_support::hostile::nestedXmlList(180'000),
         "nested more than 512 levels deep"},
        {"3 MB: a 64-byte text in 3 million places", test_support::hostile::sharedTextList(3'000'000, 64),
         "bytes of memory"},
    };
    // Guards the 149 bytes that the row name and the comment above rely on.
    ASSERT_EQ(cases[1].bytes.size(), 149u);
    const std::string log = root_ + "/log.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with a fresh log so the cause and location found below come only from
        // this row.
        fs::remove(log);
        const test_support::LogFile logFile(log);
        ASSERT_TRUE(logFile.writes());
        // Places the hostile bytes at the preferences path before the store is opened.
        ASSERT_TRUE(FileManager::writeAtomically(path_, c.bytes));
        {
            UserDefaults defaults(path_);
            EXPECT_FALSE(defaults.hasKey("ExploreContentOfLastSession"));
            // Where it went is told once.
            EXPECT_EQ(defaults.takeSetAsideFile(), path_ + ".unreadable");
            EXPECT_EQ(defaults.takeSetAsideFile(), std::nullopt);
            // The fresh key must be written to a new file at path_, leaving the set-aside copy
            // untouched.
            defaults.setObject("fresh", true);
            ASSERT_TRUE(defaults.synchronize());
        }
        UserDefaults again(path_);
        EXPECT_TRUE(again.boolForKey("fresh"));
        EXPECT_EQ(again.takeSetAsideFile(), std::nullopt);
        // The set-aside file keeps the exact original bytes.
        EXPECT_EQ(FileManager::readFile(path_ + ".unreadable"), c.bytes);
        const std::string logged = logFile.text();
        // The cause differs per row: the parse failure, the memory limit hit by shared objects, or
        // the 512-level depth limit.
        EXPECT_NE(logged.find(c.cause), std::string::npos) << logged;
        EXPECT_NE(logged.find("kept as " + path_ + ".unreadable"), std::string::npos) << logged;
        // Cleared so the next row's file is set aside under the same name into an empty place.
        ASSERT_TRUE(FileManager::remove(path_ + ".unreadable"));
    }
}

// Settings whose read fails for a reason that may pass (the process is out of descriptors) start
// empty, and are neither set aside nor written over while they still cannot be read: each
// synchronize then fails and is announced. Once they can be read, the next synchronize lays the
// keys the run set and removed over what the file holds then, whatever became of it meanwhile.
struct Reread {
    const char* name;
    // What happens to the file before the read that succeeds.
    std::function<void(const std::string& path)> meanwhile;
    Value written;
    bool setAside;
};

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const Reread& c, std::ostream* os) { *os << c.name; }

class UserDefaultsRereadTest : public UserDefaultsTest, public ::testing::WithParamInterface<Reread> {};

// Writes three keys, then opens the store with no descriptors left, so it starts empty and nothing
// is set aside. The run then changes version, removes roamingDisable and adds timeBase. For
// StillThere, the file {lastAccount, version 3.1.1, roamingDisable YES} with those changes laid
// over it becomes {lastAccount, version 3.1.2, timeBase 5}.
TEST_P(UserDefaultsRereadTest, ChangesOfARunThatCouldNotReadTheSettingsAreLaidOverThemOnceTheyCanBe) {
    {
        UserDefaults defaults(path_);
        defaults.setObject("lastAccount", "13800138000");
        defaults.setObject("version", "3.1.1");
        defaults.setObject("roamingDisable", "YES");
        ASSERT_TRUE(defaults.synchronize());
    }
    // The exact bytes, so the failed attempts below can be shown to leave the file untouched.
    const std::optional<std::string> stored = FileManager::readFile(path_);
    test_support::NotWrittenAnnouncements notWritten;
    test_support::SetAsideAnnouncements setAside;
    // Optional so the object can be built inside the DescriptorsUsedUp scope and still be used
    // after that scope ends.
    std::optional<UserDefaults> unread;
    {
        const test_support::DescriptorsUsedUp noneLeft;
        unread.emplace(path_);
    }
    EXPECT_FALSE(unread->hasKey("lastAccount"));
    EXPECT_FALSE(unread->takeSetAsideFile());
    unread->setObject("version", "3.1.2");
    unread->removeObjectForKey("roamingDisable");
    unread->setObject("timeBase", "5");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        std::string error;
        {
            const test_support::DescriptorsUsedUp noneLeft;
            EXPECT_FALSE(unread->synchronize(&error));
        }
        EXPECT_NE(error.find(path_), std::string::npos) << error;
        EXPECT_EQ(FileManager::readFile(path_), stored);
        // Each failed synchronize adds one more announcement naming the path: one after the first
        // attempt, two after the second.
        EXPECT_EQ(notWritten.seen(), std::vector<std::string>(attempt, path_));
    }

    GetParam().meanwhile(path_);
    std::string error;
    EXPECT_TRUE(unread->synchronize(&error)) << error;
    EXPECT_EQ(PropertyList::readFile(path_), GetParam().written);
    // lastAccount matches what the file gave back once it could be read.
    EXPECT_EQ(unread->stringForKey("lastAccount"), GetParam().written.get("lastAccount").asString());
    EXPECT_FALSE(unread->hasKey("roamingDisable"));
    // The successful synchronize adds no announcement of its own.
    EXPECT_EQ(notWritten.seen().size(), 2u);
    if (GetParam().setAside) {
        EXPECT_EQ(setAside.seen(),
                  std::vector<Value>{test_support::SetAsideAnnouncements::of(path_, path_ + ".unreadable")});
        EXPECT_EQ(FileManager::readFile(path_ + ".unreadable"), "damaged");
    } else {
        EXPECT_TRUE(setAside.seen().empty());
    }
    EXPECT_EQ(UserDefaults(path_).stringForKey("version"), "3.1.2");
}

// In RemovedMeanwhile, the absent file counts as empty rather than unreadable, so only the run's
// keys are written. In DamagedMeanwhile, the file holds text that is not a property list: it is
// set aside and announced, and the run's keys are written alone.
INSTANTIATE_TEST_SUITE_P(
    Files, UserDefaultsRereadTest,
    ::testing::Values(
        Reread{"StillThere", [](const std::string&) {},
               Value::dictionary({{"lastAccount", "13800138000"}, {"version", "3.1.2"}, {"timeBase", "5"}}), false},
        Reread{"RemovedMeanwhile", [](const std::string& path) { ASSERT_TRUE(FileManager::remove(path)); },
               Value::dictionary({{"version", "3.1.2"}, {"timeBase", "5"}}), false},
        Reread{"DamagedMeanwhile", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "damaged"; },
               Value::dictionary({{"version", "3.1.2"}, {"timeBase", "5"}}), true}),
    [](const ::testing::TestParamInfo<Reread>& info) { return std::string(info.param.name); });

// Settings whose read failed for a reason that may pass are read again when asked, before anything
// is written: while they still cannot be, nothing changes; once they can, they hold what the file
// holds with what the run changed laid over it, and a file that read sets aside is left for the
// caller to tell (it is not announced).
TEST_F(UserDefaultsTest, SettingsThatCouldNotBeReadForNowAreReadAgainWhenAsked) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> meanwhile;
        std::optional<std::string> lastAccount;
        std::optional<std::string> aside;
    } cases[] = {
        {"still there", [](const std::string&) {}, "13800138000", std::nullopt},
        {"damaged meanwhile", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "damaged"; },
         std::nullopt, path_ + ".unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the set-aside file a previous row may have left.
        fs::remove(path_ + ".unreadable");
        {
            UserDefaults defaults(path_);
            defaults.setObject("lastAccount", "13800138000");
            defaults.setObject("version", "3.1.1");
            ASSERT_TRUE(defaults.synchronize());
        }
        test_support::SetAsideAnnouncements setAside;
        std::optional<UserDefaults> unread;
        {
            const test_support::DescriptorsUsedUp noneLeft;
            unread.emplace(path_);
            EXPECT_FALSE(unread->readAgainIfUnread());
        }
        EXPECT_FALSE(unread->hasKey("lastAccount"));
        unread->setObject("version", "3.1.2");

        c.meanwhile(path_);
        EXPECT_TRUE(unread->readAgainIfUnread());
        EXPECT_EQ(unread->stringForKey("lastAccount"), c.lastAccount);
        EXPECT_EQ(unread->stringForKey("version"), "3.1.2");
        EXPECT_EQ(unread->takeSetAsideFile(), c.aside);
        EXPECT_TRUE(setAside.seen().empty());
        EXPECT_TRUE(unread->readAgainIfUnread());
        ASSERT_TRUE(unread->synchronize());
        EXPECT_EQ(UserDefaults(path_).stringForKey("lastAccount"), c.lastAccount);
    }
}

// A run that could not read its settings and keeps a key apart: a value the file holds under that
// key (where an earlier version kept it) moves into the cache once the file can be read, unless
// the run has set the cache already.
TEST_F(UserDefaultsTest, ACacheKeyTheUnreadSettingsHoldJoinsItsCacheUnlessTheRunSetIt) {
    {
        UserDefaults defaults(path_);
        defaults.setObject("banners", Value::array({"old"}));
        defaults.setObject("notices", Value::array({"old"}));
        ASSERT_TRUE(defaults.synchronize());
    }
    std::optional<UserDefaults> unread;
    {
        const test_support::DescriptorsUsedUp noneLeft;
        unread.emplace(path_);
    }
    unread->keepApart("banners");
    unread->keepApart("notices");
    unread->setObject("notices", Value::array({"new"}));
    unread->setObject("version", "3.1.2");
    ASSERT_TRUE(unread->synchronize());
    EXPECT_EQ(PropertyList::readFile(path_), Value::dictionary({{"version", "3.1.2"}}));
    EXPECT_EQ(PropertyList::readFile(Paths::caches() + "/test/banners.plist"), Value::array({"old"}));
    EXPECT_EQ(PropertyList::readFile(Paths::caches() + "/test/notices.plist"), Value::array({"new"}));
}

// A preferences file past what the program reads of a file (a gigabyte, here taking no room on
// disk) is set aside as an unreadable one, without being read: the defaults start empty.
TEST_F(UserDefaultsTest, APreferencesFilePastTheReadLimitIsSetAside) {
    // resize_file on an empty file makes a sparse 1 GiB file, so the test uses no real disk space.
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_).close();
    constexpr std::uintmax_t kGigabyte = std::uintmax_t{1} << 30;
    fs::resize_file(path_, kGigabyte);
    const test_support::LogFile logFile(root_ + "/log.txt");
    ASSERT_TRUE(logFile.writes());
    {
        UserDefaults defaults(path_);
        EXPECT_FALSE(defaults.hasKey("lastAccount"));
    }
    // The file is gone from its place and the set-aside copy has the full size, so it was moved
    // rather than read and copied.
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(fs::file_size(path_ + ".unreadable"), kGigabyte);
    const std::string logged = logFile.text();
    EXPECT_NE(logged.find("more than " + std::to_string(FileManager::kReadLimit) + " bytes"), std::string::npos) << logged;
    EXPECT_NE(logged.find("kept as " + path_ + ".unreadable"), std::string::npos) << logged;
}

// A named pipe in place of the settings file or of a cache file is never waited on: the settings
// pipe is set aside as an unreadable file, a cache pipe reads as nothing and is replaced by the
// cache's next write.
TEST_F(UserDefaultsTest, ANamedPipeInPlaceOfTheSettingsOrACacheIsNeverWaitedOn) {
    const std::string cache = Paths::caches() + "/test/banners.plist";
    fs::create_directories(fs::path(path_).parent_path());
    fs::create_directories(fs::path(cache).parent_path());
    test_support::NamedPipes pipes;
    pipes.put(path_);
    pipes.put(cache);
    {
        UserDefaults defaults(path_);
        defaults.keepApart("banners");
        EXPECT_TRUE(defaults.objectForKey("banners").isNull());
        EXPECT_EQ(defaults.takeSetAsideFile(), path_ + ".unreadable");
        defaults.setObject("banners", Value::array({"b"}));
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_FALSE(pipes.waited());
    EXPECT_EQ(fs::status(path_ + ".unreadable").type(), fs::file_type::fifo);
    UserDefaults again(path_);
    again.keepApart("banners");
    EXPECT_EQ(again.objectForKey("banners"), Value::array({"b"}));
}

// Files an older version left open to others are narrowed as soon as they are read, the settings
// at the start and a cache when it is first asked for.
TEST_F(UserDefaultsTest, FilesFoundOpenToOthersAreMadeOwnerOnlyWhenRead) {
    {
        UserDefaults defaults(path_);
        defaults.keepApart("banners");
        defaults.setObject("banners", Value::array({"b"}));
        defaults.setObject("version", "3.1.2");
        ASSERT_TRUE(defaults.synchronize());
    }
    const std::string cache = Paths::caches() + "/test/banners.plist";
    for (const std::string& file : {path_, cache}) fs::permissions(file, fs::perms(0644));
    UserDefaults defaults(path_);
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all, fs::perms(0600));
    defaults.keepApart("banners");
    EXPECT_EQ(defaults.objectForKey("banners"), Value::array({"b"}));
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms(0600));
}

// The shared instance's file is named after the bundle identifier, with a fixed fallback name when
// the bundle gives none. resetStandard keeps the same object, as the equal addresses show, but
// reloads it from disk. The synchronized version therefore survives, and the unsynchronized key is
// dropped.
TEST_F(UserDefaultsTest, TheSharedInstanceFollowsTheContainer) {
    std::string identifier = Bundle::main().infoString("CFBundleIdentifier");
    if (identifier.empty()) identifier = "tivorowifi";
    UserDefaults& shared = UserDefaults::standardUserDefaults();
    EXPECT_EQ(shared.path(), Paths::preferences() + "/" + identifier + ".plist");
    shared.setObject("version", "1.0");
    ASSERT_TRUE(shared.synchronize());
    shared.setObject("unsaved", 1);

    UserDefaults::resetStandard();
    EXPECT_EQ(&UserDefaults::standardUserDefaults(), &shared);
    EXPECT_EQ(shared.stringForKey("version"), "1.0");
    EXPECT_FALSE(shared.hasKey("unsaved"));
}

// Returns 0 when stat fails, so a missing file reads as inode 0; the ASSERT_NE(cache, 0u) below
// relies on that.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A kept-apart key lives in caches/<name>/<key>.plist, where name is the preferences file's base
// name, here test. The settings file then holds only the other keys, and the cache file is
// owner-only too.
TEST_F(UserDefaultsTest, ACacheLivesInAFileOfItsOwnReadWhenFirstAskedFor) {
    const std::string cacheFile = Paths::caches() + "/test/appsDic.plist";
    const Value list = Value::dictionary({{"apps", Value::array({"a", "b"})}, {"tabName", "\xe5\xba\x94\xe7\x94\xa8"}});
    {
        UserDefaults defaults(path_);
        defaults.keepApart("appsDic");
        defaults.setObject("appsDic", list);
        defaults.setObject("lastAccount", "13800138000");
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(PropertyList::readFile(path_), Value::dictionary({{"lastAccount", "13800138000"}}));
    EXPECT_EQ(PropertyList::readFile(cacheFile), list);
    struct stat info {};
    ASSERT_EQ(::stat(cacheFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    UserDefaults restarted(path_);
    restarted.keepApart("appsDic");
    // Written after keepApart but before the first objectForKey, so the value seen shows the cache
    // is read when first asked for, not when the key is kept apart.
    ASSERT_TRUE(FileManager::writeAtomically(cacheFile, *PropertyList::serialize(Value("changed on disk"), PropertyList::Format::Binary)));
    EXPECT_EQ(restarted.objectForKey("appsDic"), Value("changed on disk"));
    // Removing the key deletes its cache file on synchronize and leaves the settings file as it
    // was.
    restarted.removeObjectForKey("appsDic");
    EXPECT_FALSE(restarted.hasKey("appsDic"));
    ASSERT_TRUE(restarted.synchronize());
    EXPECT_FALSE(FileManager::exists(cacheFile));
    EXPECT_EQ(PropertyList::readFile(path_), Value::dictionary({{"lastAccount", "13800138000"}}));
}

// Each file is written when what it holds changed, and only then.
TEST_F(UserDefaultsTest, ChangingASettingLeavesTheCachesAloneAndTheOtherWayRound) {
    const std::string cacheFile = Paths::caches() + "/test/surfingsDic.plist";
    UserDefaults defaults(path_);
    defaults.keepApart("surfingsDic");
    defaults.setObject("surfingsDic", Value::dictionary({{"surfings", Value::array({1, 2, 3})}}));
    defaults.setObject("timeBase", "0");
    ASSERT_TRUE(defaults.synchronize());
    const ino_t settings = inodeOf(path_);
    const ino_t cache = inodeOf(cacheFile);
    ASSERT_NE(cache, 0u);

    defaults.setObject("timeBase", "60");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_NE(inodeOf(path_), settings);
    EXPECT_EQ(inodeOf(cacheFile), cache);

    const ino_t settingsNow = inodeOf(path_);
    defaults.setObject("surfingsDic", Value::dictionary({{"surfings", Value::array({1, 2, 3})}}));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(inodeOf(cacheFile), cache);
    defaults.setObject("surfingsDic", Value::dictionary({{"surfings", Value::array({4})}}));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_NE(inodeOf(cacheFile), cache);
    EXPECT_EQ(inodeOf(path_), settingsNow);
}

// A value the settings file held before its key was kept apart is still readable. It moves to its
// own cache file on the next synchronize, which also drops it from the settings file.
TEST_F(UserDefaultsTest, ACacheTheSettingsFileStillHoldsMovesToItsOwnFile) {
    const Value tracks = Value::array({Value::dictionary({{"type", "sm_imp"}, {"url", "http://t.example/i"}})});
    {
        UserDefaults earlier(path_);
        earlier.setObject("tracks", tracks);
        earlier.setObject("version", "2.1");
        ASSERT_TRUE(earlier.synchronize());
    }
    UserDefaults defaults(path_);
    defaults.keepApart("tracks");
    EXPECT_EQ(defaults.objectForKey("tracks"), tracks);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(PropertyList::readFile(path_), Value::dictionary({{"version", "2.1"}}));
    EXPECT_EQ(PropertyList::readFile(Paths::caches() + "/test/tracks.plist"), tracks);

    // The shared instance keeps its cache keys when it moves to another container.
    UserDefaults& shared = UserDefaults::standardUserDefaults();
    shared.keepApart("tracks");
    shared.setObject("tracks", tracks);
    ASSERT_TRUE(shared.synchronize());
    UserDefaults::resetStandard();
    // After resetStandard the shared instance still keeps tracks apart: its settings file lacks
    // the key, yet objectForKey reads it from the cache.
    EXPECT_FALSE(PropertyList::readFile(shared.path()).value_or(Value()).contains("tracks"));
    EXPECT_EQ(shared.objectForKey("tracks"), tracks);
}

// Four threads each set 200 keys, 800 in all. Each also synchronizes at i = 0, 50, 100 and 150 and
// reads a key, so writes, reads and synchronize overlap. After the joins, one last synchronize and
// a reload must find every key with its value.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    UserDefaults defaults(path_);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 200; ++i) {
                defaults.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
                if (i % 50 == 0) defaults.synchronize();
                (void)defaults.integerForKey("k0_0");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(defaults.synchronize());
    const UserDefaults restarted(path_);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(restarted.integerForKey("k" + std::to_string(t) + "_" + std::to_string(i)), i);
        }
    }
}

}  // namespace
}  // namespace fnd
