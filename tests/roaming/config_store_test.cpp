#include "BRQConfigDbManager.h"
#include "BriscaResultCode.h"
#include "ConfigStoreBuilder.h"
#include "FileManager.h"
#include "RoamingTestSettings.h"
#include "TemporaryHome.h"
#include "TripleDES.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override { roaming_test::loadRoamingSettings(); }

    void install(const seed::ConfigStoreBuilder& builder) {
        std::string error;
        ASSERT_TRUE(builder.write(path_, &error)) << error;
        store().initWithDbPath(path_);
    }

    // A store with every key the library reads or writes.
    void installFullStore() {
        seed::ConfigStoreBuilder builder;
        builder.set("CustomerName", "Velantra");
        builder.set("CustomerID", "VLT00023");
        builder.set("DefaultCheckingPage", "http://127.0.0.1:9/check.html");
        builder.set("DefaultCheckingPageContent", "BRISCA ONLINE");
        builder.set("PhonebookVersion", "1.0.0");
        builder.set("PhonebookLastUpdateTime", "1367366400");
        builder.set("UpgradeURL", "http://127.0.0.1:9/update");
        builder.set("UpdateDownloadURLPrefix", "http://127.0.0.1:9/packages/");
        builder.set("TestFlag", "1");
        install(builder);
    }

    static BRQConfigDbManager& store() { return BRQConfigDbManager::sharedInstance(); }

    std::string read(const std::string& key, int expected = BriscaResultCode::Success) {
        std::string value = "untouched";
        EXPECT_EQ(store().getValue(&value, key), expected) << key;
        return value;
    }

    roaming_test::TemporaryHome home_;
    std::string path_ = home_.path("roamingcfg.dat");
};

TEST_F(ConfigStoreTest, ReadsEveryKeyWithCustomerIDDeciphered) {
    installFullStore();
    const std::pair<const char*, const char*> keys[] = {
        {"CustomerName", "Velantra"},
        {"CustomerID", "VLT00023"},
        {"DefaultCheckingPage", "http://127.0.0.1:9/check.html"},
        {"DefaultCheckingPageContent", "BRISCA ONLINE"},
        {"PhonebookVersion", "1.0.0"},
        {"PhonebookLastUpdateTime", "1367366400"},
        {"UpgradeURL", "http://127.0.0.1:9/update"},
        {"UpdateDownloadURLPrefix", "http://127.0.0.1:9/packages/"},
        {"TestFlag", "1"},
    };
    for (const auto& [key, value] : keys) EXPECT_EQ(read(key), value);
}

TEST_F(ConfigStoreTest, CustomerIDIsStoredEnciphered) {
    installFullStore();
    // The stored text is the 3DES form with the customer name as key text, not the identifier.
    EXPECT_EQ(fnd::FileManager::readFile(path_).value_or("").find("VLT00023"), std::string::npos);
    EXPECT_NE(fnd::FileManager::readFile(path_).value_or("").find(TripleDES::doCipher("VLT00023", "Velantra", TripleDES::kEncrypt)),
              std::string::npos);
}

TEST_F(ConfigStoreTest, CustomerIDCases) {
    struct Case {
        const char* name;
        seed::ConfigStoreBuilder builder;
        const char* key;
        int code;
        const char* value;
    };
    Case cases[5];
    cases[0] = {"no CustomerName row", {}, "CustomerID", BriscaResultCode::ConfigStoreFailed, "untouched"};
    cases[0].builder.set("CustomerID", "VLT00023");
    cases[1] = {"an empty CustomerID is not deciphered", {}, "CustomerID", BriscaResultCode::Success, ""};
    cases[1].builder.set("CustomerName", "Velantra");
    cases[1].builder.set("CustomerID", "");
    cases[2] = {"a damaged CustomerID", {}, "CustomerID", BriscaResultCode::PhoneBookQueryFailed, "untouched"};
    cases[2].builder.set("CustomerName", "Velantra");
    cases[2].builder.setStoredAsGiven("CustomerID", "QUJDREU=");
    cases[3] = {"another spelling is an ordinary key", {}, "customerid", BriscaResultCode::Success, "QUJDREU="};
    cases[3].builder.set("CustomerName", "Velantra");
    cases[3].builder.set("customerid", "QUJDREU=");
    cases[4] = {"another spelling finds no row", {}, "CUSTOMERID", BriscaResultCode::ConfigStoreFailed, "untouched"};
    cases[4].builder.set("CustomerName", "Velantra");
    cases[4].builder.set("CustomerID", "VLT00023");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.builder);
        EXPECT_EQ(read(c.key, c.code), c.value);
    }
}

TEST_F(ConfigStoreTest, ReadFailuresLeaveTheOutParameter) {
    installFullStore();
    EXPECT_EQ(read("NoSuchKey", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(read("", BriscaResultCode::InvalidParameters), "untouched");
    EXPECT_EQ(store().getValue(nullptr, "TestFlag"), BriscaResultCode::InvalidParameters);
    EXPECT_EQ(read("x' or '1'='1", BriscaResultCode::ConfigStoreFailed), "untouched");
}

TEST_F(ConfigStoreTest, WritesReplaceExistingValuesOnly) {
    installFullStore();
    EXPECT_EQ(store().setValue("2.0.1", "PhonebookVersion"), BriscaResultCode::Success);
    EXPECT_EQ(read("PhonebookVersion"), "2.0.1");
    // Text with quotes is stored as it is.
    EXPECT_EQ(store().setValue("it's 'quoted'", "TestFlag"), BriscaResultCode::Success);
    EXPECT_EQ(read("TestFlag"), "it's 'quoted'");

    // A key without a row changes nothing and says so.
    EXPECT_EQ(store().setValue("1.0", "NoSuchKey"), BriscaResultCode::ConfigStoreFailed);
    EXPECT_EQ(read("NoSuchKey", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(store().setValue("x", "PhonebookVersion' or '1'='1"), BriscaResultCode::ConfigStoreFailed);
    EXPECT_EQ(read("PhonebookVersion"), "2.0.1");
    EXPECT_EQ(read("UpgradeURL"), "http://127.0.0.1:9/update");
    EXPECT_EQ(store().setValue("x", ""), BriscaResultCode::ConfigStoreFailed);
}

TEST_F(ConfigStoreTest, AMissingStoreFailsWithoutCreatingOne) {
    const std::string missing = home_.path("absent.dat");
    store().initWithDbPath(missing);
    EXPECT_EQ(read("TestFlag", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(store().setValue("1", "TestFlag"), BriscaResultCode::ConfigStoreFailed);
    EXPECT_FALSE(fnd::FileManager::exists(missing));

    ASSERT_TRUE(fnd::FileManager::writeAtomically(missing, "not a database, only text"));
    EXPECT_EQ(read("TestFlag", BriscaResultCode::ConfigStoreFailed), "untouched");
    EXPECT_EQ(store().setValue("1", "TestFlag"), BriscaResultCode::ConfigStoreFailed);
}

TEST(ConfigStoreBundleTest, TheBundledStoreHoldsEveryKey) {
    roaming_test::TemporaryHome home;
    fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
    BRQConfigDbManager& store = BRQConfigDbManager::sharedInstance();
    store.initWithDbPath(std::string(TIVORO_BUNDLE_DIR) + "/roamingcfg.dat");
    for (const char* key : {"CustomerName", "CustomerID", "DefaultCheckingPage", "DefaultCheckingPageContent",
                            "PhonebookVersion", "PhonebookLastUpdateTime", "UpgradeURL", "UpdateDownloadURLPrefix",
                            "TestFlag"}) {
        std::string value;
        EXPECT_EQ(store.getValue(&value, key), BriscaResultCode::Success) << key;
        EXPECT_FALSE(TripleDES::isFailureText(value)) << key;
    }
}

}  // namespace
