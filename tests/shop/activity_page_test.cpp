/*
 * Tests the activity web screen, built by `open` and pushed as a tab would push it, against a
 * scripted web view. `finish` completes a load, `sendBridge` clicks a link carrying
 * percent-encoded JSON, and `infoOf` decodes the identity object appended to an address. The tests
 * cover how the address is built and which pages get the identity parameter, and which bridge
 * messages store an account, a bound phone or a balance. They also cover which load failures show
 * the failure view, and the free-zone flow. In that flow the page waits for a free card, logs on
 * to the hotspot before loading, and logs off on leaving.
 */
#include "ShopTest.h"

#include "AccountConfigUtil.h"
#include "ActivityPageAddress.h"
#include "Application.h"
#include "Base64.h"
#include "CreditsRuleViewController.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "Json.h"
#include "KeyedArchive.h"
#include "NetFailedView.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PercentEncoding.h"
#include "Reachability.h"
#include "Settings.h"
#include "TipsView.h"
#include "URLError.h"
#include "UserDefaults.h"
#include "URLPageLoader.h"
#include "VelantraWifi.h"

#include "DeploymentSettings.h"
#include "HttpServer.h"

#include "FlushWatch.h"
#include "KillAtStoreWrite.h"
#include "LogFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace shop_test {
namespace {

constexpr const char* kPage = "http://partner.example/activity.html";

class ActivityPageTest : public ShopTest {
protected:
    // Sets the fields the screen reads before `push` shows it, because the first load starts once
    // it appears. A null `url` makes the screen fall back to the points help page. Keeps the
    // screen in `page` so later helpers and assertions can reach it.
    std::shared_ptr<CreditsRuleViewController> open(std::optional<std::string> url, std::string title = "活动",
                                                     std::string surfingtype = "") {
        page = std::make_shared<CreditsRuleViewController>();
        page->setHidesBottomBarWhenPushed(true);
        page->setIsLocal(false);
        page->setUrl(std::move(url));
        page->setActivetitle(std::move(title));
        page->setSurfingtype(std::move(surfingtype));
        push(page);
        return page;
    }
    // The page finishes loading with `html`.
    void finish(const std::string& html = "<html><head><title>页面标题</title></head><body></body></html>") {
        // Fails the test at once if the web view had no load in progress to complete.
        ASSERT_TRUE(page->webview()->finishLoading(html));
        settle();
    }
    // The page shown sends a bridge message.
    void sendBridge(const std::string& json) {
        // Bridge messages travel as a link click on this scheme, with the JSON percent-encoded
        // after the colon. `settle` lets the screen's handling run before the test looks at stored
        // state.
        page->webview()->clickLink(std::string("zivuduzade:") + fnd::PercentEncoding::encode(json));
        settle();
    }
    // The info parameter of the address loaded, decoded.
    static fnd::Value infoOf(const std::string& url) {
        // The marker is six characters long, so the Base64 text starts at `at + 6`. For
        // `...info=@ENC0@abc`, "abc" is decoded and then parsed as JSON.
        const std::size_t at = url.find("@ENC0@");
        // With no marker, no valid Base64 or no valid JSON, the result is an empty value, which
        // compares unequal to any expected dictionary.
        if (at == std::string::npos) return {};
        const auto text = fnd::Base64::decode(url.substr(at + 6));
        if (!text) return {};
        return fnd::Json::parse(*text).value_or(fnd::Value());
    }

    std::shared_ptr<CreditsRuleViewController> page;
};

TEST_F(ActivityPageTest, WithoutAnAddressItShowsThePointsHelpPage) {
    // An empty title leaves room for the page's own title to show after the load.
    open(std::nullopt, "");
    const fnd::Settings& settings = fnd::Settings::shared();
    // Built from the same settings keys the screen reads, so the test follows whatever deployment
    // settings are laid over the bundle.
    const std::string expected = "http://" + settings.string("service.host") + ":" +
                                 std::to_string(settings.integer("service.helpPort")) + "/" +
                                 settings.string("service.helpPathSegment") + "/help/help_khd.html";
    EXPECT_EQ(page->title(), "如何获取时长豆");
    EXPECT_EQ(page->webview()->request().url(), expected);
    // The help page is always fetched fresh, bypassing the local cache.
    EXPECT_EQ(page->webview()->request().cachePolicy(), fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
    // The indicator spins from the start of the request until the load finishes.
    EXPECT_TRUE(page->indicatorView()->isAnimating());
    finish();
    EXPECT_FALSE(page->indicatorView()->isAnimating());
    // Without a title of the opener's the page's own one shows.
    EXPECT_EQ(page->title(), "页面标题");
}

TEST_F(ActivityPageTest, TheOpenersTitleStaysWhenThePageHasOneOfItsOwn) {
    // The opener's title wins over the "页面标题" title in the page's head.
    open(kPage, "抽奖活动");
    finish();
    EXPECT_EQ(page->title(), "抽奖活动");
}

// One address case. The identity parameter is appended only when `appended` is non-empty, and
// `codeKey` picks which access code the info object must carry.
struct AddressCase {
    const char* name;
    const char* url;
    const char* surfingtype;
    const char* appended;  // what follows the address; empty: loaded unchanged
    const char* codeKey;   // member of the info object holding the access code
};

// Lets gtest print a case by its name, not as raw bytes.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ActivityAddressTest : public ActivityPageTest, public ::testing::WithParamInterface<AddressCase> {};

// Off the hotspot, so that a free-zone page loads at once.
TEST_P(ActivityAddressTest, TheIdentityParameterGoesOnlyToLotteryAndFreeZonePagesOfTrustedHosts) {
    const AddressCase& c = GetParam();
    // Off the hotspot, a free-zone page skips the card wait and login, so its address is loaded
    // when the screen opens.
    setSSID("Elsewhere");
    // A bound phone makes the info object's "phone" the known number.
    bindPhone(kMobile);
    open(std::string(c.url), "活动", c.surfingtype);
    const std::string loaded = page->webview()->request().url();
    // The loaded address must begin with the given one unchanged; everything after it is checked
    // separately.
    ASSERT_EQ(loaded.substr(0, std::string(c.url).size()), c.url);
    const std::string rest = loaded.substr(std::string(c.url).size());
    // Pages that get no identity parameter must load exactly the given address.
    if (std::string(c.appended).empty()) {
        EXPECT_EQ(rest, "");
        return;
    }
    ASSERT_EQ(rest.substr(0, std::string(c.appended).size()), c.appended);
    // The appended text must be followed directly by the encoded-object marker.
    EXPECT_EQ(rest.substr(std::string(c.appended).size(), 6), "@ENC0@");
    const fnd::Value info = infoOf(loaded);
    // Lottery pages carry the lottery code, and free-zone pages the free-zone code.
    const std::string code = std::string(c.codeKey) == "LOTTERY_KEY" ? ActivityPageAddress::lotteryCode()
                                                                       : ActivityPageAddress::freezoneCode();
    EXPECT_EQ(info, fnd::Value::dictionary({{c.codeKey, code},
                                            {"os", "IOS"},
                                            {"phone", kMobile},
                                            {"cuid", *IdentifierAddition::uniqueDeviceIdentifier()}}));
    // The screen's own `url` is updated to the address actually loaded, identity parameter
    // included.
    EXPECT_EQ(page->url(), loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ActivityAddressTest,
    ::testing::Values(
        AddressCase{"Lottery", "http://partner.example/l?type=lottery", "", "&method=clientReq&info=", "LOTTERY_KEY"},
        AddressCase{"FreeZone", "http://partner.example/movie", "freezone", "?&info=", "FREEZONE_KEY"},
        AddressCase{"LotteryOnAFreeZonePage", "https://127.0.0.1:8443/l?type=lottery", "freezone",
                    "&method=clientReq&info=", "LOTTERY_KEY"},
        AddressCase{"PlainPage", "http://partner.example/news", "", "", ""},
        AddressCase{"LotteryOfAnotherHost", "http://elsewhere.example/l?type=lottery", "", "", ""},
        AddressCase{"FreeZoneOfAnotherHost", "http://partner.example.evil.example/movie", "freezone", "", ""}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST_F(ActivityPageTest, WithoutABoundPhoneTheInfoObjectCarriesAnEmptyPhone) {
    setSSID("Elsewhere");
    // No phone is bound here, so the info object still carries "phone", as an empty string.
    open(std::string("http://partner.example/l?type=lottery"));
    EXPECT_EQ(infoOf(page->webview()->request().url())["phone"], fnd::Value(""));
}

TEST_F(ActivityPageTest, AnAddressTheSystemCanOpenIsHandedToIt) {
    open(kPage);
    finish();
    // A "tel:" address goes to the application to open. The web view neither navigates nor starts
    // a load, and keeps showing the page.
    page->webview()->clickLink("tel:10000");
    settle();
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs(), std::vector<std::string>{"tel:10000"});
    EXPECT_EQ(page->webview()->pageURL(), kPage);
    EXPECT_FALSE(page->webview()->isLoading());
}

// The bridge.

TEST_F(ActivityPageTest, ABridgeAccountIsStoredInTheAccountListAndBecomesTheCurrentOne) {
    open(kPage);
    finish();
    // The account message's JSON keys are "account" and "pwd".
    sendBridge(R"({"account": "13301234567", "pwd": "k9m2x7q"})");
    const auto list = accountList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["CFG_UserName"], fnd::Value("13301234567"));
    EXPECT_EQ(list[0]["CFG_Password"], fnd::Value("k9m2x7q"));
    // The screen fills in the city itself, since the message gives none.
    EXPECT_EQ(list[0]["CFG_City"], fnd::Value("bj"));
    // The same account also becomes the current account configuration.
    EXPECT_EQ((*AccountConfigUtil::GetConfig())["CFG_UserName"], fnd::Value("13301234567"));
    // Handling the message loads nothing; the page stays as it was.
    EXPECT_FALSE(page->webview()->isLoading());
    EXPECT_EQ(page->webview()->pageURL(), kPage);
}

// A bridge account the list takes while the current account cannot be written is stored; the log
// names only the current account not written.
TEST_F(ActivityPageTest, ABridgeAccountListedWhoseCurrentAccountCannotBeWrittenIsLoggedAsSuch) {
    // Logging goes to a file under the temporary home, so the test can read back what was logged.
    const test_support::LogFile logFile(home.path("log.txt"));
    ASSERT_TRUE(logFile.writes());
    open(kPage);
    finish();
    {
        // The watch fails only the file-data flush of "Config.data" with EIO and lets every other
        // flush through. The account list can then be written while the current account cannot.
        // The block ends the watch before the checks.
        const test_support::FlushWatch currentRefused({}, [](fnd::DiskFlush::Kind kind, const std::string& path) {
            const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
            return kind == fnd::DiskFlush::Kind::FileData && name == "Config.data" ? EIO : 0;
        });
        sendBridge(R"({"account": "13301234567", "pwd": "k9m2x7q"})");
    }
    const auto list = accountList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["CFG_UserName"], fnd::Value("13301234567"));
    // The failure is only logged; no alert is shown to the person.
    EXPECT_EQ(alert(), nullptr);
    EXPECT_NE(logFile.text().find("activity page: the page's account is listed but could not be made the current account"),
              std::string::npos);
    // The log must not claim the account was lost, since the list holds it.
    EXPECT_EQ(logFile.text().find("the page's account was not stored"), std::string::npos) << logFile.text();
}

TEST_F(ActivityPageTest, ABridgePhoneBindsWhenNoneIsBoundAndTakesTheBalance) {
    // Counting starts before the screen opens, so any refresh posted during the load is counted
    // too.
    const int* refreshes = countPosts("refreashPoints");
    open(kPage);
    finish();
    // With no phone bound, "phone" binds it and "sumpoints" is stored as that phone's balance
    // under "lastPoints". One "refreashPoints" notification is posted.
    sendBridge(R"({"phone": "13301234567", "sumpoints": 120})");
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13301234567");
    EXPECT_EQ(defaultsValue("lastPoints"), fnd::Value(120));
    // A balance that comes with a phone goes to the phone's key, not the device's.
    EXPECT_TRUE(defaultsValue("cuidpoints").isNull());
    EXPECT_EQ(*refreshes, 1);
}

TEST_F(ActivityPageTest, ABridgePhoneNeverReplacesTheBoundOne) {
    bindPhone("13311112222");
    open(kPage);
    finish();
    // The phone already bound stays bound; the message's phone is ignored.
    sendBridge(R"({"phone": "13301234567"})");
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13311112222");
}

TEST_F(ActivityPageTest, ABridgeBalanceWithoutPhoneGoesToTheDevicesBalance) {
    open(kPage);
    finish();
    // With no phone, the balance goes to the device's key, kept as the string it was sent as.
    sendBridge(R"({"sumpoints": "35"})");
    EXPECT_EQ(defaultsValue("cuidpoints"), fnd::Value("35"));
    EXPECT_TRUE(defaultsValue("lastPoints").isNull());
}

struct IgnoredBridge {
    const char* name;
    const char* pageUrl;
    const char* json;
};

void PrintTo(const IgnoredBridge& c, std::ostream* os) { *os << c.name; }

class IgnoredBridgeTest : public ActivityPageTest, public ::testing::WithParamInterface<IgnoredBridge> {};

TEST_P(IgnoredBridgeTest, ChangesNothingAndLoadsNothing) {
    const int* refreshes = countPosts("refreashPoints");
    // Each case's page must load nothing further and change no stored state.
    open(std::string(GetParam().pageUrl));
    finish();
    sendBridge(GetParam().json);
    EXPECT_TRUE(accountList().empty());
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);
    EXPECT_TRUE(defaultsValue("cuidpoints").isNull());
    EXPECT_TRUE(defaultsValue("lastPoints").isNull());
    EXPECT_EQ(*refreshes, 0);
    EXPECT_FALSE(page->webview()->isLoading());
    EXPECT_EQ(page->webview()->pageURL(), GetParam().pageUrl);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, IgnoredBridgeTest,
    ::testing::Values(
        IgnoredBridge{"FromAPageOffTheAllowList", "http://elsewhere.example/a.html",
                      R"({"account": "13301234567", "pwd": "k9m2x7q", "phone": "13301234567", "sumpoints": 9})"},
        IgnoredBridge{"FromAHostMerelyEndingLikeATrustedOne", "http://evilpartner.example/a.html",
                      R"({"sumpoints": 9, "phone": "13301234567"})"},
        IgnoredBridge{"AnArray", kPage, R"([{"sumpoints": 9}])"},
        IgnoredBridge{"AnEmptyObject", kPage, "{}"},
        IgnoredBridge{"NotJson", kPage, "sumpoints=9"}),
    [](const ::testing::TestParamInfo<IgnoredBridge>& info) { return std::string(info.param.name); });

// Loading failures.

TEST_F(ActivityPageTest, AFailedLoadShowsTheFailureViewAndRetryLoadsAgain) {
    open(kPage);
    // A timeout is one of the errors that swap the web view for the failure view.
    ASSERT_TRUE(page->webview()->failLoading(ui::WebError{fnd::URLError::kDomain, fnd::URLError::TimedOut, "timed out"}));
    settle();
    EXPECT_TRUE(page->webview()->isHidden());
    ASSERT_TRUE(NetFailedView::isShown(*page->view()));
    // "重试" is the retry button in the failure view. Tapping it removes the view, shows the web
    // view again and reloads the same address.
    driver.tap("重试");
    EXPECT_FALSE(NetFailedView::isShown(*page->view()));
    EXPECT_FALSE(page->webview()->isHidden());
    EXPECT_TRUE(page->webview()->isLoading());
    EXPECT_EQ(page->webview()->request().url(), kPage);
}

// The points help page's server answers every request with a redirect to a file of this device:
// nothing of the file is read or shown, and the failure view shows as for any failed load.
TEST_F(ActivityPageTest, AHelpPageThatRedirectsToALocalFileShowsTheFailureView) {
    // The file's text is searched for on screen afterwards, to show it was never displayed.
    const std::string secret = home.path("secret.html");
    std::ofstream(secret) << "<title>机密</title><p>机密正文</p>";
    lab::HttpServer helpServer;
    // Every request, whatever its path, is answered with a 302 to the local file.
    helpServer.setFallback([secret](const lab::RecordedRequest&) { return lab::Answer::redirect(302, "file://" + secret); });
    lab::DeploymentSettings settings;
    // The help address is built from these two settings, so the help page is fetched from this
    // server.
    settings.set("/service/host", helpServer.host());
    settings.set("/service/helpPort", helpServer.port());
    const std::string overlay = home.path("help-server-settings.json");
    std::ofstream(overlay) << settings.text();
    fnd::Settings::overlay(overlay);
    // Switches the application to a loader that makes real HTTP requests, so the redirect is
    // actually received.
    ui::Application::sharedApplication().setWebPageLoader(ui::URLPageLoader::make());

    open(std::nullopt, "");
    // A real request runs asynchronously, so the test spins until the failure view appears.
    ASSERT_TRUE(spinUntil([&] { return NetFailedView::isShown(*page->view()); }));
    // Exactly one request reached the server: the redirect was not followed back to it, and
    // nothing retried.
    EXPECT_EQ(helpServer.requestCount(), 1u);
    EXPECT_EQ(page->title(), "如何获取时长豆");
    // "about:blank" shows nothing of the file was loaded into the web view.
    EXPECT_EQ(page->webview()->pageURL(), "about:blank");
    EXPECT_EQ(driver.screen().find("机密"), std::string::npos);
}

// A file address that reaches the screen from a service's reply (a home item, a banner, a notice)
// loads nothing either.
TEST_F(ActivityPageTest, AFileAddressGivenToTheScreenShowsTheFailureView) {
    const std::string secret = home.path("secret.html");
    std::ofstream(secret) << "<title>机密</title><p>机密正文</p>";
    // The empty title has nothing to fall back on, since no page loads.
    open("file://" + secret, "");
    settle();
    EXPECT_TRUE(NetFailedView::isShown(*page->view()));
    EXPECT_EQ(page->title(), "");
    EXPECT_EQ(page->webview()->pageURL(), "about:blank");
    EXPECT_EQ(driver.screen().find("机密"), std::string::npos);
}

TEST_F(ActivityPageTest, CancelledAndInterruptedLoadsShowNoFailure) {
    open(kPage);
    // Cancelled loads (as when a new load supersedes one) and frame-load interruptions (as when a
    // link is handed to the system) are not shown as failures.
    ASSERT_TRUE(page->webview()->failLoading(ui::WebError::cancelled()));
    settle();
    EXPECT_FALSE(NetFailedView::isShown(*page->view()));
    // Starts a new load so that a second failure can be reported.
    page->requestURL();
    ASSERT_TRUE(page->webview()->failLoading(ui::WebError::frameLoadInterrupted()));
    settle();
    EXPECT_FALSE(NetFailedView::isShown(*page->view()));
}

TEST_F(ActivityPageTest, GoingBackInsideThePageHistoryStaysOnTheScreen) {
    open(kPage);
    finish();
    // A link click navigates inside the web view, adding a history entry.
    page->webview()->clickLink("http://partner.example/second.html");
    finish("<html><body>second</body></html>");
    // The first back goes back in the page history, and the screen stays.
    page->backAction();
    settle();
    EXPECT_EQ(navigation->topViewController(), page.get());
    // With no history left, back pops the screen.
    page->backAction();
    settle();
    EXPECT_NE(navigation->topViewController(), page.get());
}

// Free-zone pages.

class FreeZoneTest : public ActivityPageTest {
protected:
    // The card, the name the gateway accepts it under, and its password.
    static constexpr const char* kCard = "CH123456789";
    static constexpr const char* kCardLogin = "CH123456789@card.corvanta.example";
    static constexpr const char* kCardPassword = "k9m2x7q";

    void SetUp() override {
        ActivityPageTest::SetUp();
        // Loads the Wi-Fi manager's state from the documents folder before each test, so the login
        // starts from a known state.
        VelantraWifi::shareWifiManager().initWithFile(fnd::Paths::documentPath("state.plist"), nullptr);
        // Makes the gateway accept the card's login, so a login with the granted card succeeds.
        gateway.addAccount(kCardLogin, kCardPassword);
    }
    // The time-card manager's answer: the free card, stored as the current account.
    void grantCard() {
        // Stores the card first, so the current account matches the card posted in "autoLogin".
        storeCard();
        fnd::NotificationCenter::defaultCenter().post("autoLogin", nullptr,
                                                      fnd::Value::dictionary({{"CFG_UserName", kCard},
                                                                              {"CFG_Password", kCardPassword}}));
    }
    static void storeCard() {
        const fnd::Value record = fnd::Value::dictionary({{"CFG_UserName", kCard}, {"CFG_Password", kCardPassword}});
        // Writes the card as the current-account file and reloads the cached configuration from
        // it.
        ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(record, AccountConfigUtil::GetDataFileName()));
        AccountConfigUtil::updateConfigDic();
    }
    // Logged on means the Wi-Fi manager reports a connection through the gateway.
    static bool loggedOn() { return VelantraWifi::shareWifiManager().connected(); }
};

TEST_F(FreeZoneTest, OnTheHotspotThePageLogsOnWithTheFreeCardAndOffWhenLeft) {
    // On the hotspot, the screen shows a connecting overlay and loads nothing of the page until
    // the login succeeds.
    open(std::string("http://partner.example/movie"), "看电影", "freezone");
    ASSERT_NE(page->progressHud(), nullptr);
    EXPECT_EQ(page->progressHud()->labelText(), "正在连接...");
    EXPECT_EQ(page->webview()->request().url().find("partner.example"), std::string::npos);

    grantCard();
    // One tick after granting the card leaves the login still pending.
    tick(2);  // the login starts two seconds after the card
    // The manager stops being active once its login attempt ends.
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().isActived(); }));
    ASSERT_TRUE(loggedOn());
    // The next check tick sees the connection, clears the overlay, ends the countdown with -1 and
    // loads the page with its identity parameter.
    tick();
    EXPECT_TRUE(page->movieSongSuccess());
    EXPECT_EQ(page->progressHud(), nullptr);
    EXPECT_EQ(page->countnum(), -1);
    EXPECT_EQ(page->webview()->request().url().rfind("http://partner.example/movie?&info=@ENC0@", 0), 0u);
    finish();

    const int* accountChanges = countPosts("accountConfig");
    // Leaving a page it logged on for makes the screen log off first, under a disconnecting
    // overlay.
    page->backAction();
    ASSERT_NE(page->progressHud(), nullptr);
    EXPECT_EQ(page->progressHud()->labelText(), "正在断开...");
    ASSERT_TRUE(spinUntil([] { return !loggedOn(); }));
    tick();
    EXPECT_NE(navigation->topViewController(), page.get());
    // Logging off changes the account, and that change is posted at least once.
    EXPECT_GE(*accountChanges, 1);
    // The free card is dropped: the current configuration is an empty dictionary.
    EXPECT_EQ(AccountConfigUtil::GetConfig(), fnd::Value::dictionary());
}

TEST_F(FreeZoneTest, ALoginThatNeverComesGivesUpAtTheFortySixthTickWithATipsPopUp) {
    open(std::string("http://partner.example/movie"), "看电影", "freezone");
    // The gateway lets no internet through, and the posted card is not the gateway's, so no check
    // sees a connection.
    gateway.setInternetOpen(false);
    fnd::NotificationCenter::defaultCenter().post(
        "autoLogin", nullptr, fnd::Value::dictionary({{"CFG_UserName", "CH999999999"}, {"CFG_Password", "wrong1x"}}));
    // After 45 ticks the countdown reaches 0 with the overlay still up. The 46th tick gives up:
    // -1, the overlay removed and the tips pop-up shown.
    tick(45);
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().isActived(); }));
    EXPECT_EQ(page->countnum(), 0);
    EXPECT_NE(page->progressHud(), nullptr);
    tick();
    EXPECT_EQ(page->countnum(), -1);
    EXPECT_EQ(page->progressHud(), nullptr);
    EXPECT_TRUE(driver.exists("系统已免费赠送您十分钟时长卡，请手动连接后畅享网络"));
    EXPECT_FALSE(page->movieSongSuccess());
    // The page itself is never loaded after giving up.
    EXPECT_EQ(page->webview()->request().url().find("partner.example"), std::string::npos);
}

TEST_F(FreeZoneTest, ARefusedCardClosesTheScreen) {
    // Counted from the start, so the single post seen comes from the refusal.
    const int* shows = countPosts("showrootnavbar");
    open(std::string("http://partner.example/movie"), "看电影", "freezone");
    // The card manager reports that no card could be had; the screen pops and asks for the root
    // navigation bar to show.
    fnd::NotificationCenter::defaultCenter().post("getcardfailed");
    settle();
    EXPECT_NE(navigation->topViewController(), page.get());
    EXPECT_EQ(*shows, 1);
}

TEST_F(FreeZoneTest, LeavingDuringTheWaitEndsIt) {
    open(std::string("http://partner.example/movie"), "看电影", "freezone");
    // Granting the card starts the countdown at the number of checks. One tick takes it one step
    // down.
    grantCard();
    tick();
    EXPECT_EQ(page->countnum(), CreditsRuleViewController::kLoginChecks - 1);
    // Leaving sets the countdown to -1, so later ticks neither pop the tips nor load the page.
    page->backAction();
    settle();
    EXPECT_EQ(page->countnum(), -1);
    // Well past the 46 ticks after which a running wait gives up.
    tick(50);
    EXPECT_FALSE(driver.exists("系统已免费赠送您十分钟时长卡，请手动连接后畅享网络"));
    EXPECT_EQ(page->webview()->request().url().find("partner.example"), std::string::npos);
}

TEST_F(FreeZoneTest, OffTheHotspotOnACellularLinkItAsksFirstAndLeavesOnExit) {
    setSSID("Elsewhere");
    // Forces the reachability status to cellular, so the screen asks before loading a free-zone
    // page off the hotspot.
    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWWAN);
    open(std::string("http://partner.example/movie"), "看电影", "freezone");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "您当前使用蜂窝网络看视频，可能会耗费一定流量，要继续访问吗？");
    // "退出" leaves without loading the page.
    driver.pressAlertButton("退出");
    EXPECT_NE(navigation->topViewController(), page.get());
    EXPECT_EQ(page->webview()->request().url().find("partner.example"), std::string::npos);
}

TEST_F(FreeZoneTest, APageLoadedWithoutTheWaitIsLeftWithAPlainPop) {
    // A stored card and being off the hotspot make the screen load at once, with no wait and no
    // logon.
    storeCard();
    setSSID("Elsewhere");
    open(std::string("http://partner.example/movie"), "看电影", "freezone");
    finish();
    page->backAction();
    settle();
    // Back only pops; there is no log-off, so the stored card stays the current account.
    EXPECT_NE(navigation->topViewController(), page.get());
    EXPECT_EQ((*AccountConfigUtil::GetConfig())["CFG_UserName"], fnd::Value(kCard));
}

}  // namespace
}  // namespace shop_test
