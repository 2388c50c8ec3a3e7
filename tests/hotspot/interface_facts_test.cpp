#include "HotspotTest.h"

#include "CaptiveNetwork.h"
#include "WifiUtil.h"

#include <gtest/gtest.h>

namespace {

using hotspot_test::HotspotTest;

TEST(ByteToString, BytesUpTo10240ThenUnitsUntilFourDivisions) {
    struct Case {
        int bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0.00B"}, Case{1536, "1536.00B"}, Case{10240, "10240.00B"}, Case{10241, "10.00KB"},
                          Case{20480, "20.00KB"}, Case{20 * 1024 * 1024, "20.00MB"},
                          Case{2000000000, "1907.35MB"}, Case{-5, "-5.00B"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(VelantraWifi::byteToString(c.bytes), c.text);
    }
}

TEST(FormatDateString, FieldsOfTwoDigitsJoinedByColonsWithDaysOnlyWhenAsked) {
    struct Case {
        int seconds;
        bool startFromHour;
        const char* text;
    };
    for (const Case& c : {Case{0, true, "00 : 00 : 00"}, Case{59, true, "00 : 00 : 59"},
                          Case{3725, true, "01 : 02 : 05"}, Case{36000, true, "10 : 00 : 00"},
                          Case{90061, false, "1 : 01 : 01 : 01"}, Case{90061, true, "25 : 01 : 01"},
                          Case{86400, false, "1 : 00 : 00 : 00"}, Case{86400, true, "24 : 00 : 00"},
                          Case{3599, false, "00 : 59 : 59"}}) {
        SCOPED_TRACE(c.seconds);
        std::string text = "left ";
        std::string& same = VelantraWifi::formatDateString(text, c.seconds, c.startFromHour);
        EXPECT_EQ(&same, &text);
        EXPECT_EQ(text, std::string("left ") + c.text);
    }
}

TEST(ColorFromHexRGB, ScansHexDigitsUntilTheFirstOtherCharacter) {
    struct Case {
        std::optional<std::string> text;
        double red, green, blue;
    };
    for (const Case& c : {Case{"FF8000", 1.0, 128 / 255.0, 0}, Case{"7cbc44", 124 / 255.0, 188 / 255.0, 68 / 255.0},
                          Case{std::nullopt, 0, 0, 0}, Case{"zz", 0, 0, 0}, Case{"0000FFxyz", 0, 0, 1.0}}) {
        SCOPED_TRACE(c.text.value_or("nil"));
        const ui::Color color = VelantraWifi::colorFromHexRGB(c.text);
        EXPECT_DOUBLE_EQ(color.red, c.red);
        EXPECT_DOUBLE_EQ(color.green, c.green);
        EXPECT_DOUBLE_EQ(color.blue, c.blue);
        EXPECT_DOUBLE_EQ(color.alpha, 1.0);
    }
}

// The tests name the loopback interface as the Wi-Fi interface: it has an IPv4 address and a
// six-byte link-level address of zeros.
TEST_F(HotspotTest, DeviceStatusHoldsTheFactsItsFlagsAskFor) {
    struct Case {
        int flags;
        std::vector<std::string> keys;
    };
    for (const Case& c : {Case{7, {"IN_BYTE", "IP", "MAC", "OUT_BYTE"}}, Case{1, {"IP"}},
                          Case{2, {"IN_BYTE", "MAC", "OUT_BYTE"}}, Case{4, {"IN_BYTE", "OUT_BYTE"}},
                          Case{5, {"IN_BYTE", "IP", "OUT_BYTE"}}, Case{0, {}}}) {
        SCOPED_TRACE(c.flags);
        const fnd::Value status = VelantraWifi::getWifiDeviceStatus(c.flags);
        std::vector<std::string> keys;
        for (const auto& [key, value] : status.dictionaryItems()) keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        if (status.contains("IP")) {
            EXPECT_EQ(status["IP"].stringValue(), "127.0.0.1");
        }
        if (status.contains("MAC")) {
            EXPECT_EQ(status["MAC"].stringValue(), "00:00:00:00:00:00");
        }
    }
}

TEST_F(HotspotTest, OnlyTheExactHotspotNameIsTheHotspot) {
    struct Case {
        std::optional<std::string> ssid;
        bool hotspot;
    };
    start();
    for (const Case& c : {Case{"Velantra", true}, Case{"velantra", false}, Case{"VELANTRA", false},
                          Case{"Velantra-5G", false}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.ssid.value_or("no Wi-Fi"));
        setSSID(c.ssid);
        EXPECT_EQ(wifi->isApConnected(), c.hotspot);
        EXPECT_FALSE(wifi->isRoamingApConnected());
    }
    EXPECT_TRUE(wifi->isWifiEnabled());
}

TEST_F(HotspotTest, WifiUtilKeepsOneNetworkRecordThatEachReadRefreshes) {
    WifiUtil util;
    const fnd::Value* first = util.getConnectedNetwork();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["SSID"].stringValue(), "Velantra");
    setSSID("Elsewhere");
    const fnd::Value* second = util.getConnectedNetwork();
    EXPECT_EQ(second, first);
    EXPECT_EQ((*first)["SSID"].stringValue(), "Elsewhere");
    setSSID(std::nullopt);
    EXPECT_EQ(util.getConnectedNetwork(), nullptr);
    EXPECT_TRUE(first->empty());
    EXPECT_EQ(util.getPowerState(), 255);
}

TEST_F(HotspotTest, RegisteringTheSSIDAndMarkingThePortalReachTheCaptiveNetworkService) {
    WifiUtil::registerSSID("Velantra");
    EXPECT_EQ(net::CaptiveNetwork::shared().supportedSSIDs(), std::vector<std::string>{"Velantra"});
    EXPECT_TRUE(WifiUtil::markPortalOnline("en0"));
    EXPECT_EQ(net::CaptiveNetwork::shared().portalsMarkedOnline().back(), "en0");
}

}  // namespace
