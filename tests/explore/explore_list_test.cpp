// Explore list pages: card taps (offer walls, app pages, activity pages, the free-zone page with
// its free card) and the daily sign-in countdown.

#include "ExploreTest.h"

#include "FreeWorkers.h"

#include "PointsLedger.h"
#include "TimeCardOperations.h"

#include "Application.h"
#include "BindingPhoneViewController.h"
#include "Button.h"
#include "Clock.h"
#include "CreditsRuleViewController.h"
#include "ExploreListViewController.h"
#include "ExploreListViewControllerDelegate.h"
#include "Image.h"
#include "ImageCacheQueue.h"
#include "InstanceObject.h"
#include "Label.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "OfferWallCalls.h"
#include "Reachability.h"
#include "CaptiveNetwork.h"
#include "TableView.h"
#include "TimeCardForFreeManager.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"

#include "Answer.h"
#include "LoopSpin.h"
#include "TrackingServer.h"

namespace explore_test {
namespace {

// Keeps what a page hands to the Explore screen.
class PushRecorder : public ExploreListViewControllerDelegate {
public:
    // Keeps every pushed controller, in order, instead of showing it.
    void pushFromExploreViewController(std::shared_ptr<ui::ViewController> controller) override {
        pushed.push_back(std::move(controller));
    }
    CreditsRuleViewController* lastPage() const {
        // Null when nothing was pushed or when the last push is not a CreditsRuleViewController.
        return pushed.empty() ? nullptr : dynamic_cast<CreditsRuleViewController*>(pushed.back().get());
    }
    std::vector<std::shared_ptr<ui::ViewController>> pushed;
};

// Shows one list page as the window's root, with a recorder as its delegate and a points ledger on
// the own service.
class ExploreListTest : public ExploreTest {
protected:
    void TearDown() override {
        // Waits for a page still held to finish its icon downloads before releasing it.
        if (page) {
            EXPECT_TRUE(spinUntil([&] { return page->pendingDownloads() == 0; }));
        }
        page.reset();
        ExploreTest::TearDown();
    }

    // A page of `type` on screen with `items`.
    void open(ExploreListViewController::ListType type, fnd::Value::Array items) {
        // The page is shown before its items are handed over; settle then lays out the rows.
        page = std::make_shared<ExploreListViewController>();
        page->setListtype(type);
        page->setDelegate(&recorder);
        show(page);
        // MoviesWeb pages take no item list, so nullopt is passed and the items argument is
        // dropped.
        page->viewDidLoadCurrentView(type == ExploreListViewController::MoviesWeb
                                         ? std::nullopt
                                         : std::optional<fnd::Value::Array>(std::move(items)));
        settle();
    }

    ui::Button* icon(int row) {
        // Only rows that have a cell give a button, so a row off screen yields null, as the
        // off-screen countdown test needs.
        ui::TableViewCell* cell = page->tableViewList()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        return cell ? dynamic_cast<ui::Button*>(cell->contentView().viewWithTag(ExploreListViewController::kIconTag)) : nullptr;
    }
    std::string countdownText(int row) {
        ui::Button* button = icon(row);
        auto* label = button ? dynamic_cast<ui::Label*>(button->viewWithTag(ExploreListViewController::kCountdownTag)) : nullptr;
        return label ? label->text() : "<none>";
    }
    std::string background(int row) {
        ui::Button* button = icon(row);
        const auto image = button ? button->backgroundImageForState(ui::ControlState::Normal) : nullptr;
        // The name of the icon's normal background, or "" when there is no button or no image.
        return image ? image->name() : "";
    }
    void tapIcon(int row) {
        ui::Button* button = icon(row);
        // Fails the calling test, naming the row, when its button is not on screen.
        ASSERT_NE(button, nullptr) << "row " << row << " is not on screen";
        driver.tapView(*button);
        settle();
    }
    // `seconds` one-second ticks of the countdown, each handed to the main queue.
    void tick(int seconds = 1) {
        // Each second is a one-second virtual step followed by a settle, so a timer due every
        // second fires once per step; tick(60) runs sixty such steps.
        for (int i = 0; i < seconds; ++i) {
            fnd::Clock::advance(1);
            settle();
        }
    }
    static void signInAt(double secondsSince1970) {
        // Stored in milliseconds: signInAt(kStart + 61) stores 1,700,000,061,000.
        fnd::UserDefaults::standardUserDefaults().setInteger("signinDate", static_cast<std::int64_t>(secondsSince1970 * 1000));
    }
    static fnd::Value activity(int type, const std::string& action, const std::string& name) {
        // The summary repeats the name.
        return fnd::Value::dictionary({{"activeType", type}, {"action", action}, {"activeName", name}, {"summary", name}});
    }
    static fnd::Value app(fnd::Value appId, const std::string& detail = {}) {
        fnd::Value item = fnd::Value::dictionary({{"appId", appId}, {"appName", "app"}, {"appIntro", "intro"}});
        // detailUrl is left out when detail is empty.
        if (!detail.empty()) item.set("detailUrl", detail);
        return item;
    }
    // Puts the device on the hotspot without a login.
    static void joinHotspotWithoutLogin() { net::CaptiveNetwork::shared().setSSIDOverride(VelantraWifi::kHotspotSSID); }

    // The ledger answers the own service's points operations, such as the sign-in.
    PushRecorder recorder;
    lab::PointsLedger ledger{ownService};
    std::shared_ptr<ExploreListViewController> page;
};

// The walls each "appId" opens.
struct WallCase {
    // A test name, the appId as a number or as text, and the wall kit the tap must open.
    const char* name;
    fnd::Value appId;
    std::string wall;
};

void PrintTo(const WallCase& c, std::ostream* out) { *out << c.name; }

class OfferWallTapTest : public ExploreListTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(OfferWallTapTest, OpensTheKitOfItsId) {
    // A bound phone is set so that the tap reaches the wall kit.
    InstanceObject::setBindPhoneString("13301234567");
    open(ExploreListViewController::Apps, {app(GetParam().appId)});
    tapIcon(0);
    const auto calls = kits::OfferWallCalls::entries();
    ASSERT_FALSE(calls.empty());
    // Only the first recorded call is checked; the refresh flag stays 0 and no alert shows.
    EXPECT_EQ(calls.front().wall, GetParam().wall);
    EXPECT_EQ(InstanceObject::refreashInt(), 0);
    EXPECT_EQ(alertMessage(), "");
}

INSTANTIATE_TEST_SUITE_P(Walls, OfferWallTapTest,
                         ::testing::Values(WallCase{"PointsWall", fnd::Value(1), "pointswall"},
                                           WallCase{"PublisherWallFromText", fnd::Value("4"), "publisherwall"},
                                           WallCase{"AppKeyWall", fnd::Value(3), "appkeywall"}),
                         [](const ::testing::TestParamInfo<WallCase>& info) { return std::string(info.param.name); });

// A page that goes while its icons are still loading takes their downloads with it: no worker is
// left busy with them, and what the server sends afterwards is not stored.
TEST_F(ExploreListTest, ClosingAPageEndsItsIconDownloads) {
    const std::vector<std::string> names = {"held1", "held2"};
    fnd::Value::Array items;
    for (const std::string& name : names) {
        // The queued path matches imageUrl(name, 70, 70), and each answer is held until release,
        // so both downloads stay pending.
        tracking.server().enqueue("GET", std::string(lab::TrackingServer::kImagePrefix) + "70x70/" + name + ".png",
                                  lab::Answer::make(200, lab::TrackingServer::png(70, 70), "image/png").heldUntilRelease());
        fnd::Value item = app(1);
        item.set("iconUrl", tracking.imageUrl(name, 70, 70));
        items.push_back(item);
    }
    open(ExploreListViewController::Apps, items);
    // Both held requests must have arrived before the pending count is read.
    ASSERT_TRUE(tracking.server().waitForRequests(names.size(), test_support::kWaitLimit));
    EXPECT_EQ(page->pendingDownloads(), 2);

    // The root is replaced and the page released while both answers are still held.
    show(std::make_shared<ui::ViewController>());
    page.reset();
    EXPECT_TRUE(test_support::everyWorkerFree());
    tracking.server().release();
    for (const std::string& name : names)
        EXPECT_EQ(ImageCacheQueue::sharedCache().tryToHitImageWithKey(tracking.imageUrl(name, 70, 70)), nullptr) << name;
}

TEST_F(ExploreListTest, AnOrdinaryAppOpensItsPageOrSaysTheClientIsTooOld) {
    // The first app has a detailUrl and opens it outside; the second, appId 7 without one, gets
    // the too-old alert.
    open(ExploreListViewController::Apps, {app(2, "itms-apps://itunes.example/app/id2"), app(7)});
    tapIcon(0);
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs(), (std::vector<std::string>{"itms-apps://itunes.example/app/id2"}));
    EXPECT_TRUE(kits::OfferWallCalls::entries().empty());
    tapIcon(1);
    EXPECT_EQ(alertMessage(), "当前版本客户端暂不支持此功能，请去appstore更新客户端版本！");
}

TEST_F(ExploreListTest, AppsNeedTheInternetAndALoginOnTheHotspot) {
    open(ExploreListViewController::Apps, {app(1)});
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    // Offline, the tap gives the no-internet alert.
    tapIcon(0);
    EXPECT_EQ(alertMessage(), "未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。");
    driver.pressAlertButton("确定");

    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
    joinHotspotWithoutLogin();
    // Online but on the hotspot without a login, it gives the hotspot alert; neither tap opens a
    // wall.
    tapIcon(0);
    EXPECT_EQ(alertMessage(), "您已进入Velantra覆盖区域，但还未连接登录到互联网，建议您先进行认证登录或者启动3G网络访问。");
    driver.pressAlertButton("确定");
    EXPECT_TRUE(kits::OfferWallCalls::entries().empty());
}

TEST_F(ExploreListTest, SurfingsAndActivesOpenTheirWebPages) {
    open(ExploreListViewController::Surfings, {activity(0, "http://page.example/news", "新闻"), activity(1, "sign.in", "签到")});
    // Row 1, sign.in on a Surfings page, pushes nothing. Row 0's http action opens as a page with
    // an empty surfingtype.
    tapIcon(1);
    EXPECT_TRUE(recorder.pushed.empty());
    tapIcon(0);
    ASSERT_NE(recorder.lastPage(), nullptr);
    EXPECT_EQ(recorder.lastPage()->url(), "http://page.example/news");
    EXPECT_EQ(recorder.lastPage()->activetitle(), "新闻");
    EXPECT_EQ(recorder.lastPage()->surfingtype(), "");
    EXPECT_TRUE(recorder.lastPage()->hidesBottomBarWhenPushed());
}

TEST_F(ExploreListTest, AnUnknownActionSaysTheClientIsTooOldAndTheEmptyOneDoesNothing) {
    open(ExploreListViewController::Actives, {activity(1, "lottery.draw", "抽奖"), activity(1, "", "空")});
    // The empty action gives no alert; the unknown lottery.draw gives the too-old alert.
    tapIcon(1);
    EXPECT_EQ(alertMessage(), "");
    tapIcon(0);
    EXPECT_EQ(alertMessage(), "当前版本客户端暂不支持此功能，请去appstore更新客户端版本！");
}

TEST_F(ExploreListTest, ProfileItemWithABoundPhoneOnlySaysSo) {
    InstanceObject::setBindPhoneString("13301234567");
    open(ExploreListViewController::Actives, {activity(1, "user.reg", "完善资料")});
    // With a bound phone the profile item only toasts and pushes nothing.
    tapIcon(0);
    EXPECT_EQ(toast(), "您的个人信息已完善！");
    EXPECT_TRUE(recorder.pushed.empty());
}

TEST_F(ExploreListTest, ProfileItemWithoutABoundPhonePushesThePhoneBinding) {
    open(ExploreListViewController::Actives, {activity(1, "user.reg", "完善资料")});
    // Without one it pushes the phone binding, hiding the bottom bar, and shows no toast.
    tapIcon(0);
    ASSERT_EQ(recorder.pushed.size(), 1u);
    const auto* binding = dynamic_cast<BindingPhoneViewController*>(recorder.pushed.back().get());
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(binding->hidesBottomBarWhenPushed());
    EXPECT_EQ(toast(), "");
}

TEST_F(ExploreListTest, TheWebTabOpensItsPageWithoutCheckOrFreeCard) {
    fnd::UserDefaults::standardUserDefaults().setObject(
        "webDic", fnd::Value::dictionary({{"tabName", "视讯"}, {"tabUrl", "http://free.example/zone"}}));
    // Offline and on the hotspot without a login, the web tab still pushes webDic's tabUrl and
    // asks for no free card.
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    joinHotspotWithoutLogin();
    const int cards = TimeCardForFreeManager::sharedManager().requests();
    open(ExploreListViewController::MoviesWeb, {});
    tapIcon(0);
    ASSERT_NE(recorder.lastPage(), nullptr);
    EXPECT_EQ(recorder.lastPage()->url(), "http://free.example/zone");
    EXPECT_EQ(recorder.lastPage()->surfingtype(), "");
    EXPECT_EQ(TimeCardForFreeManager::sharedManager().requests(), cards);
}

TEST_F(ExploreListTest, TheMoviesTabAsksForAFreeCardOnTheHotspotAndOpensTheFreeZone) {
    // The card is granted, so no refusal pop-up covers the list whenever the answer comes.
    lab::TimeCardOperations grantedCards{ownService};
    // The observer captures this local counter. Neither this fixture's TearDown nor the base one
    // removes observers, so the test removes it itself further down.
    int autoLogins = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(this, "autoLogin", nullptr,
                                                         [&](const fnd::Notification&) { ++autoLogins; });
    fnd::UserDefaults::standardUserDefaults().setObject(
        "movieDic", fnd::Value::dictionary({{"tabName", "电影"}, {"tabUrl", "http://free.example/movies"}}));
    const int cards = TimeCardForFreeManager::sharedManager().requests();
    open(ExploreListViewController::MoviesWeb, {});
    // Off the hotspot no card is asked for, but the page is still the free zone.
    tapIcon(0);
    EXPECT_EQ(TimeCardForFreeManager::sharedManager().requests(), cards);
    ASSERT_NE(recorder.lastPage(), nullptr);
    EXPECT_EQ(recorder.lastPage()->surfingtype(), "freezone");

    joinHotspotWithoutLogin();
    // On the hotspot a tap asks for one card, pushes movieDic's page, and one autoLogin post
    // follows.
    tapIcon(0);
    EXPECT_EQ(TimeCardForFreeManager::sharedManager().requests(), cards + 1);
    EXPECT_EQ(recorder.lastPage()->url(), "http://free.example/movies");
    EXPECT_EQ(recorder.lastPage()->activetitle(), "电影");
    EXPECT_TRUE(spinUntil([&] { return autoLogins == 1; }));
    fnd::NotificationCenter::defaultCenter().removeObserver(this);

    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    const auto pushed = recorder.pushed.size();
    // Offline, the tap gives the no-internet alert and pushes nothing.
    tapIcon(0);
    EXPECT_EQ(alertMessage(), "未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。");
    EXPECT_EQ(recorder.pushed.size(), pushed);
}

// The countdown.

TEST_F(ExploreListTest, TheSignInCountdownShowsTheTimeLeftAndEndsAtTheTarget) {
    // With the clock at kStart, a sign-in at kStart + 61 leaves 61 s, shown as 00:01:01, and the
    // icon uses the _d background while counting.
    signInAt(kStart + 61);
    open(ExploreListViewController::Actives, {activity(0, "http://page.example/a", "页"), activity(1, "sign.in", "签到")});
    EXPECT_EQ(background(1), "linghongbao_d.png");
    EXPECT_EQ(countdownText(1), "00:01:01");
    EXPECT_TRUE(page->hasCountdown());

    tick();
    // isTimering turns true only once a tick has updated a cell.
    EXPECT_TRUE(page->isTimering());
    EXPECT_EQ(countdownText(1), "00:01:00");
    // A tap while the countdown shows does not sign in again.
    tapIcon(1);
    // A tap while counting only toasts.
    EXPECT_EQ(toast(), "今天您已经领签到了！");

    // Sixty more ticks reach the target: the countdown stops, the label empties, the background
    // returns and signinDate is removed.
    tick(60);
    EXPECT_FALSE(page->isTimering());
    EXPECT_FALSE(page->hasCountdown());
    EXPECT_EQ(countdownText(1), "");
    EXPECT_EQ(background(1), "linghongbao.png");
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().hasKey("signinDate"));
}

TEST_F(ExploreListTest, APastSignInDateEndsOnTheFirstTick) {
    // A date ten seconds in the past shows the ordinary background at once, and the first tick
    // ends the countdown.
    signInAt(kStart - 10);
    open(ExploreListViewController::Actives, {activity(1, "sign.in", "签到")});
    EXPECT_EQ(background(0), "linghongbao.png");
    tick();
    EXPECT_FALSE(page->hasCountdown());
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults().hasKey("signinDate"));
}

TEST_F(ExploreListTest, TheCountdownSkipsItsCellWhileItIsOffScreen) {
    signInAt(kStart + 3600);
    fnd::Value::Array items;
    // Eleven rows come before the sign-in row, so row 11 has no cell at first.
    for (int i = 0; i < 11; ++i) items.push_back(activity(0, "http://page.example/" + std::to_string(i), "页"));
    items.push_back(activity(1, "sign.in", "签到"));
    open(ExploreListViewController::Actives, items);
    ASSERT_EQ(icon(11), nullptr);
    ASSERT_TRUE(page->hasCountdown());

    tick(2);
    // No cell was found: nothing shows a remaining time yet, and the countdown goes on.
    EXPECT_FALSE(page->isTimering());
    EXPECT_TRUE(page->hasCountdown());

    // Scrolled without animation to bring row 11's cell into being.
    page->tableViewList()->scrollToRowAtIndexPath(ui::IndexPath::forRow(11, 0), ui::TableView::ScrollPosition::Bottom, false);
    settle();
    ASSERT_NE(icon(11), nullptr);
    tick();
    EXPECT_TRUE(page->isTimering());
    // Three ticks in all since kStart + 3600 leave 3597 s, which is 59 min 57 s.
    EXPECT_EQ(countdownText(11), "00:59:57");
}

TEST_F(ExploreListTest, OnlyTheActivesPageWithASignInItemCountsDown) {
    signInAt(kStart + 100);
    // An Actives page without a sign-in item has no countdown.
    open(ExploreListViewController::Actives, {activity(0, "http://page.example/a", "页")});
    EXPECT_FALSE(page->hasCountdown());
    page.reset();
    open(ExploreListViewController::Surfings, {activity(1, "sign.in", "签到")});
    // A Surfings page has none either, even after sheduleTimer is called directly.
    page->sheduleTimer();
    EXPECT_FALSE(page->hasCountdown());
}

TEST_F(ExploreListTest, SigningInStartsTheCountdownToTheNextSignIn) {
    InstanceObject::setBindPhoneString("13301234567");
    // The ledger's now is kStart, the same as the virtual clock.
    ledger.setNow(kStart);
    open(ExploreListViewController::Actives, {activity(1, "sign.in", "签到")});
    EXPECT_FALSE(page->hasCountdown());
    tapIcon(0);
    // The countdown starts only once the user.signin answer arrives.
    ASSERT_TRUE(spinUntil([&] { return page->hasCountdown(); }));
    EXPECT_EQ(operations(), (std::vector<std::string>{"user.signin"}));
    tick();
    EXPECT_TRUE(page->isTimering());
    // One tick after signing in shows 23:59:59, a second short of a day from the ledger's now.
    EXPECT_EQ(countdownText(0), "23:59:59");
}

TEST_F(ExploreListTest, SigningInWithoutPhoneOrRegistrationPushesThePhoneBinding) {
    open(ExploreListViewController::Actives, {activity(1, "sign.in", "签到")});
    // Without a bound phone, the tap pushes the phone binding, with no alert and no request to the
    // own service.
    tapIcon(0);
    ASSERT_EQ(recorder.pushed.size(), 1u);
    EXPECT_NE(dynamic_cast<BindingPhoneViewController*>(recorder.pushed.back().get()), nullptr);
    EXPECT_TRUE(recorder.pushed.back()->hidesBottomBarWhenPushed());
    EXPECT_EQ(alertMessage(), "");
    EXPECT_TRUE(operations().empty());
}

// Seconds left and the text expected for them, or none.
struct LeftTimeCase {
    const char* name;
    std::int64_t seconds;
    std::optional<std::string> text;
};

void PrintTo(const LeftTimeCase& c, std::ostream* out) { *out << c.name; }

class LeftTimeTest : public ::testing::TestWithParam<LeftTimeCase> {};

TEST_P(LeftTimeTest, WritesHoursMinutesAndSeconds) {
    // Zero or negative give nullopt. 3725 is 1 h 2 min 5 s, so "01:02:05". Hours are padded to two
    // digits but not capped: 360000 gives "100:00:00".
    EXPECT_EQ(ExploreListViewController::lefttimeStringFromInt(GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Times, LeftTimeTest,
                         ::testing::Values(LeftTimeCase{"Zero", 0, std::nullopt}, LeftTimeCase{"Negative", -3, std::nullopt},
                                           LeftTimeCase{"Seconds", 59, "00:00:59"}, LeftTimeCase{"Mixed", 3725, "01:02:05"},
                                           LeftTimeCase{"JustUnderTen", 35999, "09:59:59"},
                                           LeftTimeCase{"TenHours", 36000, "10:00:00"},
                                           LeftTimeCase{"HundredHours", 360000, "100:00:00"}),
                         [](const ::testing::TestParamInfo<LeftTimeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace explore_test
