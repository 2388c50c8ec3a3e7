#include "RoamingSeed.h"

#include "ConfigStoreBuilder.h"
#include "DeploymentSettings.h"
#include "PartnerGateway.h"
#include "PhoneBookBuilder.h"

#include <filesystem>

namespace lab {

RoamingSeed::RoamingSeed(const PartnerGateway& gateway, std::optional<std::string> filler)
    : gateway_(gateway), filler_(std::move(filler)) {}

std::string RoamingSeed::name() const { return "roamingSeed"; }

void RoamingSeed::addSettings(DeploymentSettings& settings) const
{
    if (filler_)
        settings.set("/roaming/tripleDESKeyFiller", *filler_);
}

bool RoamingSeed::write(const std::string& documents, std::string* error) const
{
    std::error_code made;
    std::filesystem::create_directories(documents, made);
    if (made) {
        if (error)
            *error = documents + ": " + made.message();
        return false;
    }
    std::filesystem::permissions(documents, std::filesystem::perms::owner_all, made);

    const std::string checkPage = gateway_.url(PartnerGateway::kCheckPath);
    // The login address without its scheme and query: what the partner's login URL must contain.
    std::string loginAddress = gateway_.url(PartnerGateway::kLoginPath).substr(std::string("http://").size());
    seed::PhoneBookBuilder phoneBook;
    for (const char* ssid : {kLibrarySSID, kBothSSID}) {
        seed::PhoneBookPartner partner;
        partner.ssid = ssid;
        partner.customerName = "Harbour Telecom";
        partner.countryName = "Hong Kong";
        partner.loginSettings = std::string("CustomerID=5101;UserNamePrefix=") + kUserNamePrefix +
                                ";UserNameFormat=PREFIX;WISPrLoginParameters=UserName=%s&Password=%s&"
                                "OriginatingServer=%s;UserAgent=BriscaRoaming/2.3";
        partner.checkingPage = checkPage;
        partner.checkingPageContent = PartnerGateway::kOnlineKeyword;
        partner.loginURLSubstr = loginAddress;
        partner.networkSettings = "Whitelisted=1,SecurityType=OPEN,FullName=Harbour Telecom Wi-Fi";
        partner.roamingPriority = "1";
        phoneBook.addPartner(std::move(partner));
    }
    phoneBook.setConfig("PBVersion", "1.0.0");
    phoneBook.setConfig("DefaultCheckingPage", checkPage);
    phoneBook.setConfig("DefaultCheckingContent", PartnerGateway::kOnlineKeyword);

    seed::ConfigStoreBuilder config;
    config.set("CustomerName", "Velantra");
    config.set("CustomerID", "VLT00023");
    config.set("DefaultCheckingPage", checkPage);
    config.set("DefaultCheckingPageContent", PartnerGateway::kOnlineKeyword);

    const std::filesystem::path folder(documents);
    return phoneBook.write((folder / "roamingpb.dat").string(), error) &&
           config.write((folder / "roamingcfg.dat").string(), error);
}

} // namespace lab
