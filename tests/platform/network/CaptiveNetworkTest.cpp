#include "CaptiveNetwork.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "Settings.h"

namespace {

class CaptiveNetworkTest : public ::testing::Test {
protected:
    void SetUp() override { network().clearSSIDOverride(); }
    void TearDown() override { network().clearSSIDOverride(); }

    static net::CaptiveNetwork& network() { return net::CaptiveNetwork::shared(); }
    static std::optional<std::string> currentSSID() {
        auto info = network().currentNetworkInfo(network().supportedInterfaces().front());
        return info ? std::optional<std::string>(info->ssid) : std::nullopt;
    }
};

TEST_F(CaptiveNetworkTest, AnswersForEn0) {
    EXPECT_EQ(network().supportedInterfaces(), std::vector<std::string>{"en0"});
}

TEST_F(CaptiveNetworkTest, RecordsSupportedSSIDsAndPortalsMarkedOnline) {
    EXPECT_TRUE(network().setSupportedSSIDs({"Velantra"}));
    EXPECT_EQ(network().supportedSSIDs(), std::vector<std::string>{"Velantra"});

    std::size_t before = network().portalsMarkedOnline().size();
    EXPECT_TRUE(network().markPortalOnline("en0"));
    auto marked = network().portalsMarkedOnline();
    ASSERT_EQ(marked.size(), before + 1);
    EXPECT_EQ(marked.back(), "en0");
}

struct OverrideCase {
    const char* name;
    const char* settings;                     // deployment settings text
    std::optional<std::optional<std::string>> call;  // setSSIDOverride argument, if called
    std::optional<std::string> expected;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

class SSIDOverride : public CaptiveNetworkTest, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(SSIDOverride, DecidesTheCurrentNetwork) {
    const OverrideCase& c = GetParam();
    fnd::Settings::loadText(c.settings);
    if (c.call) {
        network().setSSIDOverride(*c.call);
    }
    EXPECT_EQ(currentSSID(), c.expected);
}

// The wireless interface named here does not exist, so without an override there is no Wi-Fi.
constexpr const char* kNoWifi = R"({"network": {"wifiInterface": "nowifi9"}})";
constexpr const char* kSettingsSSID = R"({"network": {"wifiInterface": "nowifi9", "ssidOverride": "CMCC"}})";
constexpr const char* kSettingsNoWifi = R"({"network": {"wifiInterface": "nowifi9", "ssidOverride": ""}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, SSIDOverride,
    ::testing::Values(OverrideCase{"NoInterfaceNoOverride", kNoWifi, std::nullopt, std::nullopt},
                      OverrideCase{"CallSetsSSID", kNoWifi, std::optional<std::string>("Velantra"), "Velantra"},
                      OverrideCase{"CallSaysNoWifi", kSettingsSSID, std::optional<std::string>(), std::nullopt},
                      OverrideCase{"SettingSetsSSID", kSettingsSSID, std::nullopt, "CMCC"},
                      OverrideCase{"EmptySettingSaysNoWifi", kSettingsNoWifi, std::nullopt, std::nullopt},
                      OverrideCase{"CallWinsOverSetting", kSettingsSSID, std::optional<std::string>("velantra"),
                                   "velantra"}),
    [](const ::testing::TestParamInfo<OverrideCase>& info) { return info.param.name; });

TEST_F(CaptiveNetworkTest, ClearingTheCallOverrideGoesBackToTheSetting) {
    fnd::Settings::loadText(kSettingsSSID);
    network().setSSIDOverride("Velantra");
    network().clearSSIDOverride();
    EXPECT_EQ(currentSSID(), "CMCC");
}

TEST_F(CaptiveNetworkTest, OverrideConcernsOnlyTheWirelessInterface) {
    fnd::Settings::loadText(kNoWifi);
    network().setSSIDOverride("Velantra");
    EXPECT_FALSE(network().currentNetworkInfo("lo"));
    EXPECT_EQ(network().currentNetworkInfo("nowifi9")->ssid, "Velantra");
}

}  // namespace
