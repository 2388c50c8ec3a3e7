#include "app_fixture.h"

#include "MainViewController.h"
#include "UserGuideViewController.h"
#include "ZentravoAppDelegate.h"
#include "ZentravoViewController.h"

#include "AccountConfigUtil.h"

#include "AlertView.h"
#include "Application.h"
#include "Bundle.h"
#include "CaptiveNetwork.h"
#include "FileManager.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "KeyedArchive.h"
#include "Keychain.h"
#include "LoginAccountUtil.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Reachability.h"
#include "UserDefaults.h"
#include "Window.h"

#include "FileAccesses.h"
#include "HostileLists.h"
#include "InterfaceReads.h"
#include "NamedPipes.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace app_test {
namespace {

using ::testing::Each;
using ::testing::Not;
using ::testing::StartsWith;

class LaunchTest : public AppTest {
protected:
    ui::ViewController* windowRoot() { return delegate().window()->rootViewController(); }
    bool guideShown() { return dynamic_cast<UserGuideViewController*>(windowRoot()) != nullptr; }
    static std::optional<std::string> storedVersion() {
        return fnd::UserDefaults::standardUserDefaults().stringForKey("version");
    }
};

TEST_F(LaunchTest, AFirstLaunchShowsTheGuideWhoseButtonHandsOverToTheTabsAndTheNextLaunchSkipsIt) {
    launch();
    ASSERT_TRUE(guideShown());
    EXPECT_EQ(storedVersion(), kVersion);
    EXPECT_FALSE(root().isViewLoaded());

    driver.scroll(2);
    driver.tap(UserGuideViewController::kStartTitle);
    EXPECT_EQ(windowRoot(), &root());
    EXPECT_TRUE(root().hasTabs());
    EXPECT_TRUE(driver.exists("连接"));

    launch();
    EXPECT_EQ(windowRoot(), &root());
    // The first start may have downloaded a splash advertisement by now, which shows first.
    driver.advance(MainViewController::kSplashSeconds);
    EXPECT_TRUE(root().hasTabs());
}

// A start on a home that has run before, with a saved hotspot and roaming login: up to the
// first screen it looks the Wi-Fi interface up once (its network, its links and addresses), and
// with the work after the first screen it reads each state file and each bundle picture once.
TEST_F(LaunchTest, AStartLooksTheWifiInterfaceUpOnceAndReadsItsStatesAndPicturesOnce) {
    store("version", kVersion);
    const std::string hotspotState = fnd::Paths::documentPath("state.plist");
    const std::string roamingState = fnd::Paths::documentPath("roamingstate.plist");
    for (const std::string& path : {hotspotState, roamingState})
        ASSERT_TRUE(fnd::PropertyList::writeFile(path, fnd::Value::dictionary({{"UserName", kMobile}})));
    // The interface as the system reports it (loopback stands for the Wi-Fi interface).
    net::CaptiveNetwork::shared().clearSSIDOverride();
    net::Reachability::setStatusOverride(std::nullopt);
    test_support::FileAccesses files;
    test_support::InterfaceReads interfaces;

    delegate_ = std::make_unique<ZentravoAppDelegate>();
    ui::Application& application = ui::Application::sharedApplication();
    application.setDelegate(delegate_.get());
    application.launch();
    EXPECT_EQ(interfaces.lists(), 1);
    EXPECT_EQ(interfaces.networks(), 1);

    // The first screen is drawn, then the work after it runs.
    settle();
    ASSERT_TRUE(root().hasTabs());
    ASSERT_TRUE(spinUntil([&] { return connectionScreen()->isWatching(); }));
    settle();
    EXPECT_THAT(files.readMoreThanOnce(), Each(Not(StartsWith(fnd::Bundle::main().path()))));
    EXPECT_EQ(files.readsOf(hotspotState), 1);
    EXPECT_EQ(files.readsOf(roamingState), 1);
}

struct VersionCase {
    const char* name;
    std::optional<std::string> stored;
    bool guide;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionTest : public LaunchTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, TheGuideShowsOnceForEachNewVersionAndTheVersionIsStoredBeforeIt) {
    if (GetParam().stored) store("version", *GetParam().stored);
    launch();
    EXPECT_EQ(guideShown(), GetParam().guide);
    EXPECT_EQ(storedVersion(), kVersion);
    // A start that ended inside the guide does not show it again.
    launch();
    EXPECT_FALSE(guideShown());
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionTest,
                         ::testing::Values(VersionCase{"Missing", std::nullopt, true},
                                           VersionCase{"Older", std::string("3.0.9"), true},
                                           VersionCase{"Newer", std::string("3.2"), true},
                                           VersionCase{"Same", std::string(AppTest::kVersion), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings that cannot be read (damaged, nested past what readers take, or standing for far more
// than the file holds) are set aside and start over, so the guide shows again: the person is told
// why, in the alert the account store shows for its files, once.
TEST_F(LaunchTest, UnreadableSettingsAreToldOfInAnAlertAndTheGuideShowsAgain) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"damaged", "bplist00 damaged"},
        {"a binary list 90,000 levels deep", test_support::hostile::nestedBinaryList(90'000)},
        {"an XML list 180,000 levels deep", test_support::hostile::nestedXmlList(180'000)},
        {"3 MB: a 64-byte text in 3 million places", test_support::hostile::sharedTextList(3'000'000, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
        store("version", kVersion);
        ASSERT_TRUE(defaults.synchronize());
        const std::string path = defaults.path();
        ASSERT_TRUE(fnd::FileManager::writeAtomically(path, c.bytes));
        fnd::UserDefaults::resetStandard();  // read by a new process

        launch();
        EXPECT_TRUE(guideShown());
        const std::string name = std::filesystem::path(path).filename().string();
        auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->message(), name + " 无法读取，原文件已另存为 " + name + ".unreadable");
        EXPECT_TRUE(fnd::FileManager::readFile(path + ".unreadable") == c.bytes);
        driver.pressAlertButton("确定");

        launch();
        EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
        ASSERT_TRUE(fnd::FileManager::remove(path + ".unreadable"));
    }
}

// A keychain that cannot be read is set aside at the first look and the person is told, as for the
// application's own files; the keychain starts anew, so the device identifier is kept again and
// stays the same from then on.
TEST_F(LaunchTest, AnUnreadableKeychainIsToldOfOnceAndStartsAnew) {
    const std::string path = sec::Keychain().storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(std::filesystem::path(path).parent_path().string()));
    ASSERT_TRUE(fnd::FileManager::writeAtomically(path, std::string(4096, '\x9c')));
    launchToTabs();
    const std::optional<std::string> identifier = IdentifierAddition::uniqueDeviceIdentifier();
    settle();
    std::vector<std::string> messages;
    for (const ui::PopupPtr& popup : ui::Application::sharedApplication().popups())
        if (const auto* alert = dynamic_cast<const ui::AlertView*>(popup.get())) messages.push_back(alert->message());
    EXPECT_EQ(messages, std::vector<std::string>{"keychain.json 无法读取，原文件已另存为 keychain.json.unreadable"});
    EXPECT_EQ(fnd::FileManager::readFile(path + ".unreadable"), std::string(4096, '\x9c'));
    EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), identifier);
}

// A named pipe in place of any store a start reads (up to the tabs' first work) leaves the start
// going: none is waited on, each is set aside, and those whose loss the person would notice (the
// settings, the accounts, the keychain, a purchase or a login) are told of; the caches, the phone
// book and the logs start anew without a word.
TEST_F(LaunchTest, NamedPipesInPlaceOfTheStoresLeaveTheStartGoing) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    const std::string caches = fnd::Paths::caches() + "/" + std::filesystem::path(defaults.path()).stem().string();
    const std::string stores[] = {
        defaults.path(),
        caches + "/cacheHomeBanners.plist",
        caches + "/welcomeAd.plist",
        AccountConfigUtil::GetDataFileName(),
        LoginAccountUtil::GetLoginFileName(),
        sec::Keychain().storePath(),
        fnd::Paths::applicationSupport() + "/storekit-transactions.plist",
        fnd::Paths::documentPath("state.plist"),
        fnd::Paths::documentPath("roamingstate.plist"),
        fnd::Paths::documentPath("roamingpb.dat"),
        fnd::Paths::documentPath("roaming.log"),
        fnd::Paths::documentPath("WISPr_Engine.log"),
    };
    test_support::NamedPipes pipes;
    for (const std::string& path : stores) {
        ASSERT_TRUE(fnd::FileManager::createDirectories(std::filesystem::path(path).parent_path().string()));
        pipes.put(path);
    }
    fnd::UserDefaults::resetStandard();  // read by a new process
    // The start ends while the pipes are still there, so that nothing it leaves waiting on one can
    // hold the test's end.
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } quitBeforeThePipesGo{[this] { quit(); }};
    std::vector<std::string> told;
    const auto pressAlerts = [&] {
        while (auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup())) {
            told.push_back(alert->message());
            driver.pressAlertButton("确定");
        }
    };

    launch();
    pressAlerts();
    ASSERT_TRUE(guideShown());
    driver.scroll(2);
    driver.tap(UserGuideViewController::kStartTitle);
    ASSERT_NE(connectionScreen(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return connectionScreen()->isWatching(); }));
    // The store's queue is read once its observer (the card shop) is told of what is unfinished.
    ASSERT_TRUE(spinUntil([&] { return !std::filesystem::is_fifo(stores[6]); }));
    settle();
    pressAlerts();
    EXPECT_FALSE(pipes.waited());
    std::vector<std::string> expected;
    for (const char* name : {"com.tivoro.skarventwifi.plist", "Config.data", "loginaccount.data", "keychain.json",
                             "storekit-transactions.plist", "state.plist", "roamingstate.plist"})
        expected.push_back(std::string(name) + " 无法读取，原文件已另存为 " + name + ".unreadable");
    EXPECT_THAT(told, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(LaunchTest, StoredKeysCountByPresenceWhateverTheirValue) {
    store("roamingDisable", false);
    store("isRegisterOK", false);
    launchToTabs();
    EXPECT_EQ(InstanceObject::RoamingDisableInt(), 0);
    EXPECT_EQ(InstanceObject::registerFlagInt(), 0);
    EXPECT_FALSE(InstanceObject::bindPhoneString());
}

TEST_F(LaunchTest, WithoutTheKeysRoamingStaysOnAndTheDeviceUnregistered) {
    launchToTabs();
    EXPECT_NE(InstanceObject::RoamingDisableInt(), 0);
    EXPECT_NE(InstanceObject::registerFlagInt(), 0);
}

TEST_F(LaunchTest, TheBoundPhoneComesFromThePointsLoginRecordWhenItHasOne) {
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(fnd::Value::dictionary({{"bindphone", "13800000000"}}),
                                                     LoginAccountUtil::GetLoginFileName()));
    launchToTabs();
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13800000000");
}

TEST_F(LaunchTest, APointsLoginRecordWithoutAPhoneLeavesNoneBound) {
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(fnd::Value::dictionary({{"other", "x"}}),
                                                     LoginAccountUtil::GetLoginFileName()));
    launchToTabs();
    EXPECT_FALSE(InstanceObject::bindPhoneString());
}

TEST_F(LaunchTest, TheIconBadgeIsClearedAtLaunchAndAtEveryActivationWhichAlsoResumesAnimations) {
    ui::Application& application = ui::Application::sharedApplication();
    application.setApplicationIconBadgeNumber(5);
    int resumes = 0;
    fnd::Value userInfo;
    fnd::NotificationCenter::defaultCenter().addObserver(this, "resume_animations", nullptr,
                                                         [&](const fnd::Notification& note) {
                                                             ++resumes;
                                                             userInfo = note.userInfo;
                                                         });
    launchToTabs();
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(userInfo, fnd::Value::dictionary({{"resume_animations", "resume_animations"}}));
    EXPECT_EQ(application.enabledRemoteNotificationTypes(),
              ui::Application::Badge | ui::Application::Sound | ui::Application::Alert);

    application.resignActive();
    application.setApplicationIconBadgeNumber(3);
    application.becomeActive();
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
    EXPECT_EQ(resumes, 2);
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

class ResignTest : public LaunchTest {
protected:
    static std::string hotspotState() { return fnd::Paths::documentPath("state.plist"); }
    static std::string roamingState() { return fnd::Paths::documentPath("roamingstate.plist"); }
    static void forgetStates() {
        std::filesystem::remove(hotspotState());
        std::filesystem::remove(roamingState());
    }
    void resign() { delegate().applicationWillResignActive(ui::Application::sharedApplication()); }
};

TEST_F(ResignTest, ResigningTwiceSavesBothStatesTwice) {
    launchToTabs();
    forgetStates();
    resign();
    EXPECT_TRUE(std::filesystem::exists(hotspotState()));
    EXPECT_TRUE(std::filesystem::exists(roamingState()));
    forgetStates();
    resign();
    EXPECT_TRUE(std::filesystem::exists(hotspotState()));
    EXPECT_TRUE(std::filesystem::exists(roamingState()));
}

TEST_F(ResignTest, WithRoamingSwitchedOffOnlyTheHotspotStateIsSavedAndTheBackgroundSavesNothing) {
    store("roamingDisable", true);
    launchToTabs();
    forgetStates();
    ui::Application::sharedApplication().resignActive();
    EXPECT_TRUE(std::filesystem::exists(hotspotState()));
    EXPECT_FALSE(std::filesystem::exists(roamingState()));
    forgetStates();
    ui::Application::sharedApplication().enterBackground();
    EXPECT_FALSE(std::filesystem::exists(hotspotState()));
}

}  // namespace
}  // namespace app_test
