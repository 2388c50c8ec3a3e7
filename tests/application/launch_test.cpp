#include "app_fixture.h"

#include "MainViewController.h"
#include "RoamingManager.h"
#include "UserGuideViewController.h"
#include "ZentravoAppDelegate.h"
#include "ZentravoViewController.h"

#include "AccountConfigUtil.h"
#include "PointsExchangeRecord.h"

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

#include "AlertMessages.h"
#include "DescriptorsUsedUp.h"
#include "FileAccesses.h"
#include "HostileLists.h"
#include "InterfaceReads.h"
#include "NamedPipes.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace app_test {
namespace {

using test_support::alertMessages;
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

    // The first screen is drawn, then the work after it runs: the roaming set-up reads the saved
    // login once the phone book's patterns have arrived from their worker.
    settle();
    ASSERT_TRUE(root().hasTabs());
    ASSERT_TRUE(spinUntil([&] { return connectionScreen()->isWatching(); }));
    ASSERT_TRUE(spinUntil([] { return !RoamingManager::shardInstance().supportedSSIDsPending(); }));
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
        EXPECT_EQ(alert->message(), "客户端的设置信息无法读取，原文件 " + name + " 已另存为 " + name + ".unreadable");
        EXPECT_TRUE(fnd::FileManager::readFile(path + ".unreadable") == c.bytes);
        driver.pressAlertButton("确定");

        launch();
        EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
        ASSERT_TRUE(fnd::FileManager::remove(path + ".unreadable"));
    }
}

// Settings that could not be read for now (out of descriptors) and still cannot when a change is to
// be written: the person is told once, whatever the number of writes refused, that what they change
// may not be kept; once the file can be read, the change joins what it holds.
TEST_F(LaunchTest, SettingsThatStillCannotBeReadWhenWrittenAreToldOfOnce) {
    launchToTabs();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject("lastAccount", kMobile);
    ASSERT_TRUE(defaults.synchronize());
    {
        const test_support::DescriptorsUsedUp noneLeft;
        fnd::UserDefaults::resetStandard();
    }
    defaults.setObject("roamingDisable", "YES");
    for (int attempt = 0; attempt < 2; ++attempt) {
        const test_support::DescriptorsUsedUp noneLeft;
        EXPECT_FALSE(defaults.synchronize());
    }
    settle();
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{"客户端的设置信息暂时无法读取，本次所做的更改可能无法保存，请重新启动客户端。"});
    driver.pressAlertButton("确定");

    ASSERT_TRUE(defaults.synchronize());
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{});
    const fnd::Value stored = fnd::PropertyList::readFile(defaults.path()).value_or(fnd::Value());
    EXPECT_EQ(stored.get("roamingDisable"), fnd::Value("YES"));
    EXPECT_EQ(stored.get("lastAccount"), fnd::Value(kMobile));
    EXPECT_EQ(stored.get("version"), fnd::Value(kVersion));
}

// Settings whose read at the start failed for a reason that may pass (out of descriptors for a
// moment) are read once more before the start decides from them: a person who went through the
// guide does not see it again, what they set stays set, and nothing is told.
TEST_F(LaunchTest, SettingsThatCouldNotBeReadForAMomentAreReadAgainBeforeTheStartDecides) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    store("version", kVersion);
    store("roamingDisable", "YES");
    ASSERT_TRUE(defaults.synchronize());
    {
        const test_support::DescriptorsUsedUp noneLeft;
        fnd::UserDefaults::resetStandard();  // read by a new process
    }
    ASSERT_FALSE(defaults.hasKey("version"));

    launch();
    EXPECT_FALSE(guideShown());
    EXPECT_EQ(InstanceObject::RoamingDisableInt(), 0);
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{});
}

constexpr const char* kKeychainSetAside = "保存的密码和设备标识无法读取，原文件 keychain.json 已另存为 keychain.json.unreadable";

struct UnreadableKeychain {
    const char* name;
    std::string text;
};

void PrintTo(const UnreadableKeychain& c, std::ostream* os) { *os << c.name; }

class UnreadableKeychainTest : public LaunchTest, public ::testing::WithParamInterface<UnreadableKeychain> {};

// A keychain that cannot be read (damaged, or nested a million levels deep inside what would be a
// store) is set aside at the first look and the person is told, as for the application's own
// files; the start reaches the tabs, and the keychain starts anew, so the device identifier is kept
// again and stays the same from then on.
TEST_P(UnreadableKeychainTest, IsToldOfOnceAndStartsAnew) {
    const std::string path = sec::Keychain().storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(std::filesystem::path(path).parent_path().string()));
    ASSERT_TRUE(fnd::FileManager::writeAtomically(path, GetParam().text));
    launchToTabs();
    const std::optional<std::string> identifier = IdentifierAddition::uniqueDeviceIdentifier();
    settle();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{kKeychainSetAside});
    EXPECT_TRUE(fnd::FileManager::readFile(path + ".unreadable") == GetParam().text);
    EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), identifier);
}

INSTANTIATE_TEST_SUITE_P(
    Keychains, UnreadableKeychainTest,
    ::testing::Values(
        UnreadableKeychain{"RandomBytes", std::string(4096, '\x9c')},
        UnreadableKeychain{
            "AMillionLevelsDeep",
            R"({"version":1,"items":[{"accessGroup":"","account":"","data":"6964","description":"UUID","generic":"UUID",)"
            R"("service":"","x":)" +
                std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}]}"}),
    [](const auto& info) { return std::string(info.param.name); });

// The device identifier's entry with an attribute of another type (a number for its description)
// cannot be read, so the start makes a new identifier; the keychain's file, with the entry as it
// was, is set aside before the new one is written, and the person is told: nothing is lost.
TEST_F(LaunchTest, ADeviceIdentifierEntryOfAnotherTypeIsKeptInTheFileSetAside) {
    const std::string path = sec::Keychain().storePath();
    ASSERT_TRUE(fnd::FileManager::createDirectories(std::filesystem::path(path).parent_path().string()));
    const std::string text =
        R"({"version":1,"items":[{"accessGroup":"","account":"","data":"6f6c642d6964","description":7,)"
        R"("generic":"UUID","service":""}]})";
    ASSERT_TRUE(fnd::FileManager::writeAtomically(path, text));
    launchToTabs();
    const std::optional<std::string> identifier = IdentifierAddition::uniqueDeviceIdentifier();
    settle();
    EXPECT_NE(identifier, "old-id");
    EXPECT_EQ(fnd::FileManager::readFile(path + ".unreadable"), text);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{kKeychainSetAside});
    EXPECT_EQ(IdentifierAddition::uniqueDeviceIdentifier(), identifier);
}

// A symbolic link in place of a store the start reads (the hotspot state), naming a file outside
// the home that others may read, is set aside as it is and told of; the start reaches the tabs and
// the file the link names is neither read nor made owner-only.
TEST_F(LaunchTest, ALinkInPlaceOfAStoreIsSetAsideAndWhatItNamesIsLeftAlone) {
    store("version", kVersion);
    const std::string outside = home.root() + "-outside.plist";
    ASSERT_TRUE(fnd::PropertyList::writeFile(outside, fnd::Value::dictionary({{"UserName", kMobile}})));
    std::filesystem::permissions(outside, std::filesystem::perms(0644));
    const std::string state = fnd::Paths::documentPath("state.plist");
    std::filesystem::create_symlink(outside, state);
    struct RemoveOutside {
        std::string path;
        ~RemoveOutside() { std::filesystem::remove(path); }
    } removeOutside{outside};

    launchToTabs();
    settle();
    EXPECT_TRUE(root().hasTabs());
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{"热点登录状态无法读取，原文件 state.plist 已另存为 state.plist.unreadable"});
    EXPECT_TRUE(std::filesystem::is_symlink(state + ".unreadable"));
    EXPECT_EQ(std::filesystem::status(outside).permissions() & std::filesystem::perms::all, std::filesystem::perms(0644));
}

// A named pipe in place of any store a start reads (up to the tabs' first work) leaves the start
// going: none is waited on, each is set aside, and those whose loss the person would notice (the
// settings, the accounts, the keychain, a purchase or a login) are told of, each by what it held
// and by its file's name; the caches, the phone book and the logs start anew without a word.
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
        PointsExchangeRecord::path(),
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
    // The store's queue is read once its observer (the card shop) is told of what is unfinished,
    // and the saved roaming login once the roaming set-up has brought its phone book up.
    ASSERT_TRUE(spinUntil([&] { return !std::filesystem::is_fifo(stores[6]) && !std::filesystem::is_fifo(stores[8]); }));
    settle();
    pressAlerts();
    EXPECT_FALSE(pipes.waited());
    std::vector<std::string> expected;
    for (const auto& [held, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"客户端的设置信息", "com.tivoro.skarventwifi.plist"},
             {"当前帐号", "Config.data"},
             {"时长豆帐号绑定的手机号", "loginaccount.data"},
             {"保存的密码和设备标识", "keychain.json"},
             {"已付款、尚未完成的购买", "storekit-transactions.plist"},
             {"热点登录状态", "state.plist"},
             {"漫游登录状态", "roamingstate.plist"},
             {"未完成的时长豆兑换", "pointsExchange.data"}})
        expected.push_back(std::string(held) + "无法读取，原文件 " + name + " 已另存为 " + name + ".unreadable");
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

// A points exchange an earlier process left without its answer is told of at the launch, until the
// person has seen it.
TEST_F(LaunchTest, APointsExchangeLeftWithoutItsAnswerIsToldOfAtTheLaunch) {
    PointsExchangeRecord exchange;
    exchange.card = "60分钟时长卡";
    exchange.points = 100;
    exchange.time = 1'700'000'000;
    ASSERT_TRUE(exchange.save());
    launch();
    auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
    ASSERT_NE(alert, nullptr);
    EXPECT_THAT(alert->message(), ::testing::HasSubstr("以100个时长豆兑换一张60分钟时长卡，客户端未收到兑换结果"));
    driver.pressAlertButton("确定");
    launch();
    EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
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
