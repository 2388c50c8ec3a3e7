#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "Bundle.h"
#include "FileManager.h"
#include "Paths.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-defaults-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        Paths::setHome(root_);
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

TEST_F(UserDefaultsTest, ADamagedFileStartsEmpty) {
    ASSERT_TRUE(FileManager::writeAtomically(path_, std::string_view("bplist00 broken")));
    UserDefaults defaults(path_);
    EXPECT_FALSE(defaults.hasKey("anything"));
    defaults.setObject("fresh", true);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_TRUE(UserDefaults(path_).boolForKey("fresh"));
}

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
