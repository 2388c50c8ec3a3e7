#include "IdentifierAddition.h"
#include "DataTestHome.h"

#include "Bundle.h"
#include "Device.h"
#include "Keychain.h"
#include "Md5.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DeviceIdentifierTest : public ::testing::Test {
protected:
    void TearDown() override { ui::Device::currentDevice().setSystemVersion("7.0"); }

    static sec::KeychainItem uuidItem() {
        sec::KeychainItem item;
        item.description = "UUID";
        item.generic = "UUID";
        return item;
    }

    core_test::DataTestHome home;
};

TEST_F(DeviceIdentifierTest, FromSystemSevenTheVendorUuidIsKeptInTheKeychainAndReadBack) {
    ui::Device::currentDevice().setSystemVersion("7.0");
    const std::optional<std::string> first = IdentifierAddition::uniqueDeviceIdentifier();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, IdentifierAddition::identifierForVendor());
    EXPECT_EQ(first->size(), 36u);
    EXPECT_EQ(first->find_first_not_of("0123456789ABCDEF-"), std::string::npos);

    const sec::Keychain::Copied stored = sec::Keychain().copy(uuidItem());
    ASSERT_EQ(stored.status, sec::KeychainStatus::success);
    EXPECT_EQ(std::string(stored.data.begin(), stored.data.end()), *first);

    // An identifier kept by an earlier installation wins over this run's vendor identifier.
    const std::string earlier = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    ASSERT_EQ(sec::Keychain().update(uuidItem(), {reinterpret_cast<const std::uint8_t*>(earlier.data()), earlier.size()}),
              sec::KeychainStatus::success);
    ui::Device::currentDevice().setSystemVersion("8.1");
    EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), earlier);
}

TEST_F(DeviceIdentifierTest, BelowSevenItIsTheMd5OfTheMacAddressAndTheBundleIdentifier) {
    const std::string bundleIdentifier = fnd::Bundle::main().infoString("CFBundleIdentifier");
    ASSERT_FALSE(bundleIdentifier.empty());
    struct Case {
        const char* version;
        const char* wifiInterface;
        std::optional<std::string> identifier;
    };
    for (const Case& c : {Case{"6.1.4", "lo", fnd::Md5::hex("00:00:00:00:00:00" + bundleIdentifier)},
                          Case{"2.0", "nowifi9", fnd::Md5::hex("(null)" + bundleIdentifier)},
                          Case{"1.9", "lo", std::nullopt}}) {
        SCOPED_TRACE(c.version);
        fnd::Settings::loadText(std::string(R"({"network": {"wifiInterface": ")") + c.wifiInterface + "\"}}");
        ui::Device::currentDevice().setSystemVersion(c.version);
        EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), c.identifier);
    }
    // Nothing went to the keychain on the way.
    EXPECT_EQ(sec::Keychain().copy(uuidItem()).status, sec::KeychainStatus::itemNotFound);
}

TEST_F(DeviceIdentifierTest, MacAddressIsWrittenInUpperCaseHexPairs) {
    fnd::Settings::loadText(R"({"network": {"wifiInterface": "lo"}})");
    EXPECT_EQ(IdentifierAddition::macaddress(), "00:00:00:00:00:00");
    fnd::Settings::loadText(R"({"network": {"wifiInterface": "nowifi9"}})");
    EXPECT_EQ(IdentifierAddition::macaddress(), std::nullopt);
}

}  // namespace
