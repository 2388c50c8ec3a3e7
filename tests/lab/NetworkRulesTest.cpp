// One network: a login at any gateway opens the internet for every probe of the device that made
// it, until that login ends or the lab starts again; other devices stay outside.

#include "OperatorLab.h"

#include "HotspotGateway.h"
#include "HotspotGatewayLoginForm.h"
#include "PartnerGateway.h"
#include "RoamingSeed.h"
#include "WisprGateway.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kUser = "13301234567@cdma.bj.corvanta.example";
constexpr const char* kPassword = "k9m2x7q";

std::string form(const std::string& user)
{
    return "UserName=" + user + "&Password=" + kPassword + "&OriginatingServer=http%3A%2F%2F127.0.0.1%2F";
}

const std::map<std::string, std::string> kFormHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};

// The internet as each probe of the network sees it for the device at `from`.
struct Probe {
    const char* name;
    bool (*open)(OperatorLab&, const std::string& from);
};

const Probe kProbes[] = {
    {"operator probe", [](OperatorLab& lab, const std::string& from) { return lab.portalProbe(from) == 404; }},
    {"partner check page",
     [](OperatorLab& lab, const std::string& from) {
         return LoopbackHttp::get(lab.port("/lab/partnerGateway"), lab::PartnerGateway::kCheckPath, from).status == 200;
     }},
    {"engine probe",
     [](OperatorLab& lab, const std::string& from) {
         return LoopbackHttp::get(lab.port("/lab/wispr/http"), "/", from, LoopbackHttp::kEngineTrailer)
                    .body.find("WISPAccessGatewayParam")
                == std::string::npos;
     }},
};

struct GatewayCase {
    const char* name;
    // The WISPr response code of the device's login at the gateway.
    std::string (*logOn)(OperatorLab&, const std::string& from);
    void (*logOff)(OperatorLab&, const std::string& from);
};

std::string operatorLogOn(OperatorLab& lab, const std::string& from)
{
    return std::to_string(lab.portalLogin(kUser, kPassword, from));
}

void operatorLogOff(OperatorLab& lab, const std::string& from)
{
    lab.portalLogoff(from);
}

std::string partnerLogOn(OperatorLab& lab, const std::string& from)
{
    const auto reply = LoopbackHttp::exchange(lab.port("/lab/partnerGateway"), "POST",
                                              std::string(lab::PartnerGateway::kLoginPath) + "?sid=7f3a&lang=en",
                                              kFormHeaders, form(std::string("BRQ%2F") + kUser), from);
    return wisprElement(reply.body, "ResponseCode");
}

void partnerLogOff(OperatorLab& lab, const std::string& from)
{
    LoopbackHttp::get(lab.port("/lab/partnerGateway"), lab::PartnerGateway::kLogoffPath, from);
}

std::string engineLogOn(OperatorLab& lab, const std::string& from)
{
    const auto reply = LoopbackHttp::exchange(lab.port("/lab/wispr/http"), "POST", lab::WisprGateway::kLoginPath,
                                              kFormHeaders, form(std::string("SKV%2F") + kUser), from,
                                              LoopbackHttp::kEngineTrailer);
    return wisprElement(reply.body, "ResponseCode");
}

void engineLogOff(OperatorLab& lab, const std::string& from)
{
    LoopbackHttp::get(lab.port("/lab/wispr/http"), lab::WisprGateway::kLogoffPath, from, LoopbackHttp::kEngineTrailer);
}

void PrintTo(const GatewayCase& gateway, std::ostream* out)
{
    *out << gateway.name;
}

class OneNetworkTest : public ::testing::TestWithParam<GatewayCase> {
protected:
    // Whether every probe sees the internet `open` for the device at `from`.
    static void expectInternet(OperatorLab& lab, const std::string& from, bool open, const std::string& when)
    {
        for (const Probe& probe : kProbes)
            EXPECT_EQ(probe.open(lab, from), open) << probe.name << " for " << from << " " << when;
    }
};

TEST_P(OneNetworkTest, ALoginOpensTheInternetForItsDeviceUntilItsLogoff)
{
    OperatorLab lab;
    const std::string device = "127.0.0.2";
    const std::string other = "127.0.0.3";
    expectInternet(lab, device, false, "before the login");
    ASSERT_EQ(GetParam().logOn(lab, device), "50");
    expectInternet(lab, device, true, "after its login");
    expectInternet(lab, other, false, "after another device's login");
    GetParam().logOff(lab, other);
    expectInternet(lab, device, true, "after another device's logoff");
    GetParam().logOff(lab, device);
    expectInternet(lab, device, false, "after its logoff");
}

TEST_P(OneNetworkTest, ALabStartedAgainHasEveryDeviceOutside)
{
    const std::string device = "127.0.0.2";
    {
        OperatorLab lab;
        ASSERT_EQ(GetParam().logOn(lab, device), "50");
    }
    OperatorLab lab;
    expectInternet(lab, device, false, "after the lab started again");
    EXPECT_EQ(GetParam().logOn(lab, device), "50") << "a new login after the restart";
}

INSTANTIATE_TEST_SUITE_P(EveryGateway, OneNetworkTest,
                         ::testing::Values(GatewayCase{"OperatorPortal", operatorLogOn, operatorLogOff},
                                           GatewayCase{"RoamingPartner", partnerLogOn, partnerLogOff},
                                           GatewayCase{"EngineWispr", engineLogOn, engineLogOff}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first line of the answer to `request` (a file), sent by a program whose home is `home`: bash
// holds the connection itself, as the application would.
std::string sendFromHome(const std::string& home, int port, const std::string& request)
{
    const std::string command = "TIVOROWIFI_HOME='" + home + "' bash -c 'exec 3<>/dev/tcp/127.0.0.1/"
                                + std::to_string(port) + " && cat \"$0\" >&3 && head -n 1 <&3' '" + request + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot start bash");
    std::string line;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        line += buffer;
    pclose(pipe);
    return line;
}

TEST(OneNetwork, ProgramsOfTwoHomesOnOneAddressAreTwoDevices)
{
    OperatorLab lab;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lab-homes-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const lab::HotspotGatewayLoginForm login{kUser, kPassword,
                                             lab.settings()["hotspot"]["originatingServer"].get<std::string>()};
    const std::string body = login.body();
    std::ofstream(folder / "login") << "POST " << lab::HotspotGateway::kLoginPath << " HTTP/1.0\r\nUser-Agent: "
                                    << lab::HotspotGateway::kUserAgent << "\r\nContent-Type: "
                                    << lab::HotspotGateway::kFormContentType << "\r\nContent-Length: " << body.size()
                                    << "\r\n\r\n"
                                    << body;
    std::ofstream(folder / "probe") << "GET " << lab::HotspotGateway::kProbePath << " HTTP/1.0\r\n\r\n";
    const int port = lab.port("/lab/hotspotGateway");
    const std::string home = (folder / "home-a").string();
    const std::string otherHome = (folder / "home-b").string();

    EXPECT_NE(sendFromHome(home, port, (folder / "login").string()).find(" 200 "), std::string::npos);
    EXPECT_NE(sendFromHome(home, port, (folder / "probe").string()).find(" 404 "), std::string::npos);
    EXPECT_NE(sendFromHome(otherHome, port, (folder / "probe").string()).find(" 200 "), std::string::npos);
    EXPECT_EQ(lab.portalProbe("127.0.0.1"), 200) << "this process is a device of its own";
    std::filesystem::remove_all(folder);
}

} // namespace
