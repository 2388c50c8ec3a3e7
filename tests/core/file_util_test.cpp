#include "FileUtil.h"

#include "DataTestHome.h"

#include "FileManager.h"
#include "KeyedArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

using core_test::DataTestHome;

class FileUtilTest : public ::testing::Test {
protected:
    DataTestHome home;
};

TEST_F(FileUtilTest, TrustListTakesANameOnceInFirstLoginOrder) {
    EXPECT_FALSE(FileUtil::belongToTrustList("13301234567"));
    EXPECT_FALSE(fnd::FileManager::exists(FileUtil::getTrustListPath()));
    EXPECT_EQ(FileUtil::getTrustConfig(), std::nullopt);

    ASSERT_TRUE(FileUtil::addToTrustList("13301234567"));
    ASSERT_TRUE(FileUtil::addToTrustList("CH123456789"));
    ASSERT_TRUE(FileUtil::addToTrustList("13301234567"));
    EXPECT_EQ(FileUtil::getTrustConfig(), fnd::Value::array({"13301234567", "CH123456789"}));
    EXPECT_TRUE(FileUtil::belongToTrustList("CH123456789"));
    EXPECT_FALSE(FileUtil::belongToTrustList("ch123456789"));
    EXPECT_FALSE(FileUtil::belongToTrustList("1330123456"));
}

TEST_F(FileUtilTest, TrustListWrittenByThePhoneIsReadAndExtended) {
    ASSERT_TRUE(fnd::FileManager::copy(std::string(TIVORO_SOURCE_DIR) + "/tests/platform/foundation/fixtures/trust_list.data",
                                       FileUtil::getTrustListPath()));
    EXPECT_TRUE(FileUtil::belongToTrustList("0755123456"));
    ASSERT_TRUE(FileUtil::addToTrustList("0755123456"));
    ASSERT_TRUE(FileUtil::addToTrustList("18912345678"));
    EXPECT_EQ(FileUtil::getTrustConfig(), fnd::Value::array({"13800138000", "0755123456", "18912345678"}));
}

TEST_F(FileUtilTest, EmptyOrForeignTrustListTrustsNobody) {
    ASSERT_TRUE(FileUtil::saveTrustList(fnd::Value::array()));
    EXPECT_FALSE(FileUtil::belongToTrustList(""));
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(fnd::Value::dictionary({{"13301234567", true}}),
                                                     FileUtil::getTrustListPath()));
    EXPECT_FALSE(FileUtil::belongToTrustList("13301234567"));
    EXPECT_EQ(FileUtil::getTrustConfig(), std::nullopt);
}

TEST_F(FileUtilTest, PurchaseRecordsReadBackAsStored) {
    EXPECT_EQ(FileUtil::GetLastTransationConfig(), std::nullopt);
    EXPECT_EQ(FileUtil::GetRenewTransationConfig(), std::nullopt);

    fnd::Value purchase = fnd::Value::dictionary({{"lastPhoneNum", "18912345678"},
                                                  {"lastProductId", "card.30"},
                                                  {"lastOrderId", "O-1"},
                                                  {"lastTransationId", 42},
                                                  {"lastcardType", "3"},
                                                  {"lastReceipt", fnd::Value::data("\x01\x02\x00\xff", 4)},
                                                  {"laststandbyDic", fnd::Value::dictionary({{"k", "v"}})}});
    ASSERT_TRUE(FileUtil::saveLastTransationConfig(purchase));
    EXPECT_EQ(FileUtil::GetLastTransationConfig(), purchase);

    // Read, change, save whole.
    fnd::Value changed = *FileUtil::GetLastTransationConfig();
    changed.remove("lastReceipt");
    ASSERT_TRUE(FileUtil::saveLastTransationConfig(changed));
    EXPECT_FALSE(FileUtil::GetLastTransationConfig()->contains("lastReceipt"));

    ASSERT_TRUE(FileUtil::saveRenewTransationConfig(fnd::Value::dictionary()));
    EXPECT_EQ(FileUtil::GetRenewTransationConfig(), fnd::Value::dictionary());
}

TEST_F(FileUtilTest, RecordsAreOwnerOnlyKeyedArchivesUnderTheirNames) {
    ASSERT_TRUE(FileUtil::saveLastTransationConfig(fnd::Value::dictionary({{"lastOrderId", "O-1"}})));
    ASSERT_TRUE(FileUtil::saveRenewTransationConfig(fnd::Value::dictionary({{"renewOrderId", "O-1"}})));
    ASSERT_TRUE(FileUtil::saveTrustList(fnd::Value::array({"a"})));
    for (const char* name : {"lastTransation.data", "rennewTransation.data", "trust.plist"}) {
        const std::string path = home.documents(name);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        std::optional<fnd::Value> root = fnd::KeyedArchive::unarchiveObjectWithFile(path);
        EXPECT_TRUE(root.has_value()) << name;
    }
    EXPECT_EQ(FileUtil::GetLastTransationPath(), home.documents("lastTransation.data"));
    EXPECT_EQ(FileUtil::GetRenewTransationPath(), home.documents("rennewTransation.data"));
}

TEST_F(FileUtilTest, DamagedRecordReadsAsMissingAndIsSetAsideBeforeTheNextSave) {
    const std::string path = FileUtil::GetRenewTransationPath();
    ASSERT_TRUE(fnd::FileManager::writeAtomically(path, "not an archive"));
    EXPECT_EQ(FileUtil::GetRenewTransationConfig(), std::nullopt);
    ASSERT_TRUE(FileUtil::saveRenewTransationConfig(fnd::Value::dictionary({{"renewOrderId", "o-1"}})));
    EXPECT_EQ(fnd::FileManager::readFile(path + ".unreadable"), "not an archive");
    EXPECT_EQ(FileUtil::GetRenewTransationConfig(), fnd::Value::dictionary({{"renewOrderId", "o-1"}}));
}

}  // namespace
