// With no login up, the connection screen's status strip and dial button follow the device from one
// network to the next, the partner's networks abroad among them: each network joined is announced
// as the first one was, and with no Wi-Fi at all the dial dims as at a start off Wi-Fi.

#include "roaming_fixture.h"

#include "VelantraWifi.h"
#include "ZentravoViewController.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace screen_test {
namespace {

constexpr const char* kNoWiFiText = "请在“设置－WiFi”中打开并连接Velantra热点";
constexpr const char* kHotspotText = "已连接Velantra热点，请“点击上网”。";

std::string invitation(const std::string& ssid) {
    return "您已连接到合作伙伴" + ssid + "的WiFi，请点击上网!";
}

struct NetworkChange {
    const char* name;
    // The network the screen opens on, then those joined one after another (nothing: no Wi-Fi).
    std::vector<std::optional<std::string>> networks;
    std::string text;
    bool dialEnabled;
};

void PrintTo(const NetworkChange& change, std::ostream* os) { *os << change.name; }

class NetworkChangeTest : public RoamingTest, public ::testing::WithParamInterface<NetworkChange> {
public:
    static constexpr const char* kPartner = kLibrarySSID;
    static constexpr const char* kOtherPartner = kBothSSID;

protected:
    void SetUp() override {
        RoamingTest::SetUp();
        writeRoamingDatabases();
    }
};

TEST_P(NetworkChangeTest, TheStripAndTheDialFollowTheNetworkJoined) {
    const NetworkChange& change = GetParam();
    openOn(*change.networks.front());
    tick(2);
    for (std::size_t i = 1; i < change.networks.size(); ++i) {
        if (change.networks[i])
            join(*change.networks[i]);
        else
            dropWiFi();
        tick(2);
    }
    EXPECT_EQ(screen().statusLabel()->text(), change.text);
    EXPECT_EQ(screen().dialButton()->isEnabled(), change.dialEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, NetworkChangeTest,
    ::testing::Values(
        NetworkChange{"PartnerThenHotspot", {NetworkChangeTest::kPartner, VelantraWifi::kHotspotSSID}, kHotspotText, true},
        NetworkChange{"HotspotThenPartner",
                      {VelantraWifi::kHotspotSSID, NetworkChangeTest::kPartner},
                      invitation(NetworkChangeTest::kPartner),
                      true},
        NetworkChange{"PartnerThenAnotherPartner",
                      {NetworkChangeTest::kPartner, NetworkChangeTest::kOtherPartner},
                      invitation(NetworkChangeTest::kOtherPartner),
                      true},
        NetworkChange{"PartnerThenNoWiFi", {NetworkChangeTest::kPartner, std::nullopt}, kNoWiFiText, false},
        NetworkChange{"HotspotThenNoWiFi", {VelantraWifi::kHotspotSSID, std::nullopt}, kNoWiFiText, false},
        NetworkChange{"PartnerNoWiFiAndBack",
                      {NetworkChangeTest::kPartner, std::nullopt, NetworkChangeTest::kPartner},
                      invitation(NetworkChangeTest::kPartner),
                      true}),
    [](const ::testing::TestParamInfo<NetworkChange>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screen_test
