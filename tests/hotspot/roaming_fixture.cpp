/*
 * Fixture support for the roaming tests. SetUp points the settings at both lab gateways and makes
 * the roaming library's polls return at once. Helpers write the phone book and configuration store
 * into Documents, move the device between SSIDs through reachability overrides, and open the
 * screen only after the manager's SSID patterns have arrived. Restarts are simulated by resetting
 * the shared manager, either putting the saved state file back or switching home to a copy of the
 * container. writeRoamingDatabases must run before the screen opens for the manager to find any
 * partners.
 */
#include "roaming_fixture.h"

#include "AlertView.h"
#include "Application.h"
#include "BriscaWifiRoaming.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "RoamingManager.h"
#include "Reachability.h"
#include "Settings.h"
#include "UserDefaults.h"
#include "ZentravoViewController.h"

#include "DeploymentSettings.h"
#include "LabCA.h"

#include <filesystem>
#include <fstream>

namespace screen_test {

// The base SetUp runs first so that home exists. Both gateways add their entries to one overlay
// file, which is written before Settings::overlay reads it. The partner accepts kPartnerPrefix
// plus the mobile login, which matches the UserNamePrefix that partnerFor writes.
void RoamingTest::SetUp() {
    ConnectionTest::SetUp();
    lab::DeploymentSettings settings;
    partner.addSettings(settings);
    wispr.addSettings(settings);
    const std::string overlay = home.root() + "/roaming-settings.json";
    std::ofstream(overlay) << settings.text();
    fnd::Settings::overlay(overlay);
    partner.setCredentials(std::string(kPartnerPrefix) + kMobileLogin, kPassword);
    // The library's polls would wait on the real clock.
    BriscaWifiRoaming::sharedInstance().setPollWait([](int) {});
    // Documents must exist before writeRoamingDatabases or the state file writes into it.
    ASSERT_TRUE(fnd::FileManager::createDirectories(fnd::Paths::documents()));
}

void RoamingTest::TearDown() {
    closeAlerts();
    ConnectionTest::TearDown();
    BriscaWifiRoaming::sharedInstance().setPollWait(nullptr);
}

// loginURLSubstr is built from the partner server's port, so the phone book entry matches the
// login address this gateway actually serves.
seed::PhoneBookPartner RoamingTest::partnerFor(const std::string& ssid) {
    seed::PhoneBookPartner p;
    p.ssid = ssid;
    p.customerName = "Harbour Telecom";
    p.countryName = "Hong Kong";
    p.loginSettings = std::string("CustomerID=5101;UserNamePrefix=") + kPartnerPrefix +
                      ";UserNameFormat=PREFIX;WISPrLoginParameters=UserName=%s&Password=%s&OriginatingServer=%s;"
                      "UserAgent=BriscaRoaming/2.3";
    p.checkingPage = partner.url(lab::PartnerGateway::kCheckPath);
    p.checkingPageContent = lab::PartnerGateway::kOnlineKeyword;
    p.loginURLSubstr = "127.0.0.1:" + std::to_string(partner.server().port()) + "/login";
    p.networkSettings = "SecurityType=OPEN";
    p.roamingPriority = "1";
    return p;
}

// The ASSERTs return from this void helper on the first failed write and show that write's error
// text.
void RoamingTest::writeRoamingDatabases(const std::vector<std::string>& partnerSSIDs) {
    seed::PhoneBookBuilder phoneBook;
    for (const std::string& ssid : partnerSSIDs) phoneBook.addPartner(partnerFor(ssid));
    phoneBook.setConfig("PBVersion", "1.0.0");
    seed::ConfigStoreBuilder config;
    config.set("CustomerName", "Velantra");
    config.set("CustomerID", "VLT00023");
    config.set("DefaultCheckingPage", partner.url(lab::PartnerGateway::kCheckPath));
    config.set("DefaultCheckingPageContent", lab::PartnerGateway::kOnlineKeyword);
    std::string error;
    ASSERT_TRUE(phoneBook.write(fnd::Paths::documentPath("roamingpb.dat"), &error)) << error;
    ASSERT_TRUE(config.write(fnd::Paths::documentPath("roamingcfg.dat"), &error)) << error;
}

// The SSID is set before open so that the manager's set-up classifies it. The account is typed
// only after the patterns have arrived.
void RoamingTest::openOn(const std::string& ssid, const std::string& account) {
    setSSID(ssid);
    open();
    waitForPatterns(RoamingManager::shardInstance());
    enterAccount(account, kPassword);
}

void RoamingTest::waitForPatterns(const RoamingManager& manager) {
    // settle then runs the work the patterns' arrival queued on the main loop.
    ASSERT_TRUE(spinUntil([&] { return !manager.supportedSSIDsPending(); }));
    settle();
}

void RoamingTest::setUpAndWait(RoamingManager& manager) {
    manager.initialObjects();
    waitForPatterns(manager);
}

void RoamingTest::dropWiFi() {
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    setSSID(std::nullopt);
    settle();
}

void RoamingTest::join(const std::string& ssid) {
    // From another network the old link drops first, so that the Wi-Fi watchers hear of the new one.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    setSSID(ssid);
    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
    settle();
}

void RoamingTest::dial() {
    driver.tap("#dial");
    settle();
}

// The state file is read before the manager is reset and released, then written back, so the
// reopened screen finds the file exactly as the last run left it.
void RoamingTest::restartWithSavedLogin() {
    RoamingManager& manager = RoamingManager::shardInstance();
    const std::string stateFile = fnd::Paths::documentPath(RoamingManager::kStateFileName);
    const fnd::Value saved = fnd::PropertyList::readFile(stateFile).value_or(fnd::Value());
    ASSERT_TRUE(saved.contains("LastDate"));
    manager.resetVelantraRoamingState();
    manager.releaseObject();
    ASSERT_TRUE(fnd::PropertyList::writeFile(stateFile, saved));
    open();
    waitForPatterns(manager);
}

// Defaults are synchronized first so the copy holds them. Entries named "next-" are skipped, which
// keeps earlier copies and the new directory out of the copy. restarts_ names each restart in
// turn, for example next-1 and then next-2. resetStandard makes the defaults load from the new
// home.
void RoamingTest::restartOn(const std::string& ssid) {
    // The shared manager reads a state file at a path it has not known as a new process reads it.
    fnd::UserDefaults::standardUserDefaults().synchronize();
    const std::filesystem::path root = home.root();
    const std::filesystem::path next = root / ("next-" + std::to_string(++restarts_));
    std::filesystem::create_directory(next);
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.path().filename().string().starts_with("next-")) continue;
        std::filesystem::copy(entry.path(), next / entry.path().filename(), std::filesystem::copy_options::recursive);
    }
    RoamingManager& manager = RoamingManager::shardInstance();
    manager.resetVelantraRoamingState();
    manager.releaseObject();
    fnd::Paths::setHome(next.string());
    fnd::UserDefaults::resetStandard();
    join(ssid);
    open();
    waitForPatterns(manager);
}

// Popups that are not AlertViews are skipped.
std::vector<std::string> RoamingTest::alerts() {
    std::vector<std::string> texts;
    for (const auto& popup : ui::Application::sharedApplication().popups()) {
        if (const auto* alert = dynamic_cast<const ui::AlertView*>(popup.get()))
            texts.push_back(alert->title() + " / " + alert->message());
    }
    return texts;
}

// Presses button 0 on the top alert until the top popup is something other than an alert, or there
// is none.
void RoamingTest::closeAlerts() {
    while (dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup()) != nullptr)
        driver.pressAlertButton(0);
}

// Returns the name of the dial button's image for the Normal state, or an empty string when it has
// no image.
std::string RoamingTest::face() const {
    const auto image = screen_->dialButton()->imageForState(ui::ControlState::Normal);
    return image ? image->name() : std::string();
}

}  // namespace screen_test
