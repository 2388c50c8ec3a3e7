// The lab enciphers its roaming phone book with the bundle's standard key filler, so that the
// bundle's phone book and the lab's both decode under the lab's settings.

#include "OperatorLab.h"

#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "BriscaResultCode.h"
#include "DeploymentSettings.h"
#include "PartnerGateway.h"
#include "RoamingSeed.h"

#include <gtest/gtest.h>

namespace {

TEST(RoamingKeyFiller, TheLabsPhoneBookAndTheBundlesBothDecodeUnderTheLabsSettings)
{
    OperatorLab lab;
    EXPECT_FALSE(lab.settings().contains(nlohmann::json::json_pointer("/roaming/tripleDESKeyFiller")));
    const lab::RoamingSeed* seed = nullptr;
    const lab::PartnerGateway* partner = nullptr;
    for (const auto& fake : lab.lab().fakes()) {
        if (const auto* found = dynamic_cast<const lab::RoamingSeed*>(fake.get()))
            seed = found;
        if (const auto* found = dynamic_cast<const lab::PartnerGateway*>(fake.get()))
            partner = found;
    }
    ASSERT_TRUE(seed && partner);
    const test_support::TemporaryHome documents;
    std::string error;
    ASSERT_TRUE(seed->write(documents.root(), &error)) << error;

    const std::pair<std::string, std::string> phoneBooks[] = {
        {documents.path("roamingpb.dat"), partner->url(lab::PartnerGateway::kCheckPath)},
        {std::string(TIVORO_BUNDLE_DIR) + "/roamingpb.dat", "http://check.harbour-telecom.example/online.html"},
    };
    for (const auto& [path, checkPage] : phoneBooks) {
        BRQPhoneBookDbManager& phoneBook = BRQPhoneBookDbManager::sharedInstance();
        phoneBook.initWithDbPath(path);
        BRQPhoneBookDbRecord record;
        ASSERT_EQ(phoneBook.getRecord(&record, "SSID", lab::RoamingSeed::kLibrarySSID), BriscaResultCode::Success) << path;
        EXPECT_EQ(record.userNamePrefix(), lab::RoamingSeed::kUserNamePrefix) << path;
        EXPECT_EQ(record.checkingPage(), checkPage) << path;
    }
}

TEST(RoamingKeyFiller, ASeedAskedForAnotherFillerNamesItInTheSettings)
{
    const lab::PartnerGateway partner;
    const lab::RoamingSeed seed(partner, "0123456789ABCDEF01234567");
    lab::DeploymentSettings settings;
    seed.addSettings(settings);
    EXPECT_EQ(nlohmann::json::parse(settings.text())["roaming"]["tripleDESKeyFiller"], "0123456789ABCDEF01234567");
}

} // namespace
