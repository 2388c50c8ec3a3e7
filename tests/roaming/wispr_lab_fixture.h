#pragma once

#include "BRQConfigDbManager.h"
#include "BRQPhoneBookDbManager.h"
#include "BriscaWifiRoaming.h"
#include "Clock.h"
#include "ConfigStoreBuilder.h"
#include "LabCA.h"
#include "PartnerGateway.h"
#include "PhoneBookBuilder.h"
#include "Settings.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roaming_login_test {

inline constexpr const char* kSSID = "Harbour-WiFi";
inline constexpr const char* kUserName = "traveller@velantra";
inline constexpr const char* kPassword = "secret";
inline constexpr const char* kUserAgent = "BriscaRoaming/2.3";
inline constexpr const char* kPrefix = "BRQ/";

// The 3DES filler of the shipped settings and the lab's CA as the extra trusted authority.
inline void loadLabSettings() {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}, "tls": {"extraCAFile": ")" +
                            lab::LabCA::shared().caFile() + R"("}})");
}

// A container root of its own, the lab partner gateway, a phone book whose partner for kSSID is
// that gateway and a configuration store whose default check page is the gateway's, on virtual
// time (every fetch answers at once, so the login budget stays whole).
class GatewayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        loadLabSettings();
        fnd::Clock::useVirtualTime();
        gateway_.setCredentials(std::string(kPrefix) + kUserName, kPassword);
        phoneBook_.addPartner(partner());
        phoneBook_.setConfig("PBVersion", "1.0.0");
        config_.set("CustomerName", "Velantra");
        config_.set("CustomerID", "VLT00023");
        config_.set("DefaultCheckingPage", gateway_.url(lab::PartnerGateway::kCheckPath));
        config_.set("DefaultCheckingPageContent", lab::PartnerGateway::kOnlineKeyword);
    }

    void TearDown() override {
        roaming_.moduleRelease();
        roaming_.setPollWait(nullptr);
        fnd::Clock::useRealTime();
    }

    // The gateway's partner: user names get kPrefix, the body template names three fields.
    seed::PhoneBookPartner partner() const {
        seed::PhoneBookPartner p;
        p.ssid = kSSID;
        p.customerName = "Harbour Telecom";
        p.countryName = "Hong Kong";
        p.loginSettings = std::string("CustomerID=5101;UserNamePrefix=") + kPrefix +
                          ";UserNameFormat=PREFIX;WISPrLoginParameters=UserName=%s&Password=%s&OriginatingServer=%s;"
                          "UserAgent=" + kUserAgent;
        p.checkingPage = gateway_.url(lab::PartnerGateway::kCheckPath);
        p.checkingPageContent = lab::PartnerGateway::kOnlineKeyword;
        p.loginURLSubstr = "127.0.0.1:" + std::to_string(gateway_.server().port()) + "/login";
        p.networkSettings = "SecurityType=OPEN";
        p.roamingPriority = "1";
        return p;
    }

    // Writes the databases, points the facade at them and initialises it; the waits between
    // polls are recorded instead of slept.
    void initialise() {
        const std::string phoneBookPath = home_.path("roamingpb.dat");
        const std::string configPath = home_.path("roamingcfg.dat");
        std::string error;
        ASSERT_TRUE(phoneBook_.write(phoneBookPath, &error)) << error;
        ASSERT_TRUE(config_.write(configPath, &error)) << error;
        ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionLogFilePath, home_.path("roaming.log")), 0);
        ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionPhoneBookFilePath, phoneBookPath), 0);
        ASSERT_EQ(roaming_.setOptionWithNSString(BriscaWifiRoaming::OptionConfigFilePath, configPath), 0);
        ASSERT_EQ(roaming_.moduleInit(), 0);
        roaming_.setPollWait([this](int seconds) { waits_.push_back(seconds); });
    }

    int login() { return roaming_.loginWithSSID(kSSID, kUserName, kPassword); }

    std::vector<std::string> requestedPaths() const {
        std::vector<std::string> paths;
        for (const lab::RecordedRequest& request : gateway_.server().requests()) paths.push_back(request.method + " " + request.path);
        return paths;
    }

    roaming_test::TemporaryHome home_;
    mutable lab::PartnerGateway gateway_;
    seed::PhoneBookBuilder phoneBook_;
    seed::ConfigStoreBuilder config_;
    BriscaWifiRoaming& roaming_ = BriscaWifiRoaming::sharedInstance();
    std::vector<int> waits_;
};

}  // namespace roaming_login_test
