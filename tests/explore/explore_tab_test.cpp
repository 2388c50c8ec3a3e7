// The Explore tab: "tan.suo" tabs in their fixed order, the user-defaults cache, the review flag,
// the points and bound phone of the reply.

#include "ExploreTabFixture.h"

#include "BindingPhoneViewController.h"
#include "Button.h"
#include "ExploreListViewController.h"
#include "ExploreViewController.h"
#include "InstanceObject.h"
#include "KeyedArchive.h"
#include "LoginAccountUtil.h"
#include "MapViewController.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "QCSlideSwitchView.h"
#include "TableView.h"
#include "UserDefaults.h"

#include <filesystem>
#include <memory>

namespace explore_test {
namespace {

class ExploreTabTest : public ExploreTabFixture {
protected:
    // The tab titles in the strip's order.
    std::vector<std::string> tabTitles() const {
        std::vector<std::string> titles;
        if (!screen->slideSwitchView()) return titles;
        for (const auto& page : screen->slideSwitchView()->viewArray()) titles.push_back(page->title());
        return titles;
    }

    // How many times `name` is posted from now on (the fixture removes the observer).
    std::shared_ptr<int> countPosts(const char* name) {
        auto count = std::make_shared<int>(0);
        fnd::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                             [count](const fnd::Notification&) { ++*count; });
        return count;
    }
};

// Counting starts before open() so the points post made while the screen loads is caught.
TEST_F(ExploreTabTest, TabsFollowTheFixedOrderWhateverTheReplyOrderAndAreCached) {
    const auto refreshes = countPosts("refreashPoints");
    open();

    // The default reply yields these four titles in this order, and each tab's list controller has
    // the type of its position.
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{"应用", "视讯", "冲浪", "活动"}));
    EXPECT_EQ(screen->vc1()->listtype(), ExploreListViewController::Apps);
    EXPECT_EQ(screen->vc4()->listtype(), ExploreListViewController::Actives);
    // Each tab in the default reply is cached under its own key; no movies entry is cached from
    // this reply.
    for (const char* key : {"appsDic", "webDic", "surfingsDic", "activesDic"}) EXPECT_TRUE(defaults().hasKey(key)) << key;
    EXPECT_FALSE(defaults().hasKey("movieDic"));
    // The first tab got its list when the strip was built on screen.
    EXPECT_EQ(screen->vc1()->array().size(), 4u);
    // With no phone in the reply, the points go to "cuidpoints" and not to "lastPoints", and
    // exactly one refresh notification is posted.
    EXPECT_EQ(defaults().integerForKey("cuidpoints"), 120);
    EXPECT_FALSE(defaults().hasKey("lastPoints"));
    EXPECT_EQ(*refreshes, 1);
    // Nothing is bound, so the content handler recorded no phone for the request.
    EXPECT_FALSE(content.lastPhone());
}

// A reply variant and the tabs it leaves.
struct ReplyCase {
    const char* name;
    const char* tabsJson;
    bool reviewing;
    std::vector<std::string> titles;
    std::vector<std::string> cached;
    std::vector<std::string> notCached;
};

// Makes gtest print just the case name instead of the raw struct bytes.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ExploreReplyTest : public ExploreTabTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ExploreReplyTest, LeavesTheTabsItCarries) {
    const ReplyCase& c = GetParam();
    content.setTabsJson(c.tabsJson);
    // Set before open() so the screen reads the review flag while it builds the tabs; 1 means
    // reviewing.
    InstanceObject::setFlagInt(c.reviewing ? 1 : 0);
    open();
    EXPECT_EQ(tabTitles(), c.titles);
    for (const auto& key : c.cached) EXPECT_TRUE(defaults().hasKey(key)) << key;
    for (const auto& key : c.notCached) EXPECT_FALSE(defaults().hasKey(key)) << key;
}

// The cases cover an unknown tab type being dropped, movies and web sharing one page titled by the
// later entry while both are cached, an empty reply caching nothing, the review flag skipping apps
// and web, and a repeated apps entry where the later one wins.
INSTANTIATE_TEST_SUITE_P(
    Variants, ExploreReplyTest,
    ::testing::Values(
        ReplyCase{"UnknownTabTypeIsDropped",
                  R"([{"tabType":"games","tabName":"游戏","games":[1]},{"tabType":"surfings","tabName":"冲浪","surfings":[]}])",
                  false, {"冲浪"}, {"surfingsDic"}, {"appsDic", "movieDic", "webDic", "activesDic"}},
        ReplyCase{"MoviesAndWebMakeOnePageNamedByTheLaterEntry",
                  R"([{"tabType":"movies","tabName":"电影","tabUrl":"http://m.example/"},{"tabType":"web","tabName":"网页","tabUrl":"http://w.example/"}])",
                  false, {"网页"}, {"movieDic", "webDic"}, {"appsDic"}},
        ReplyCase{"NoTabsGiveAnEmptyStrip", R"([])", false, {}, {}, {"appsDic", "movieDic", "webDic", "surfingsDic", "activesDic"}},
        ReplyCase{"ReviewFlagPassesOverAppsAndWeb",
                  R"([{"tabType":"apps","tabName":"应用","apps":[{"appId":1}]},{"tabType":"web","tabName":"视讯","tabUrl":"http://w.example/"},{"tabType":"actives","tabName":"活动","actives":[]}])",
                  true, {"活动"}, {"activesDic"}, {"appsDic", "webDic"}},
        ReplyCase{"TwoAppsEntriesTheLaterWins",
                  R"([{"tabType":"apps","tabName":"旧","apps":[{"appId":1}]},{"tabType":"apps","tabName":"新","apps":[{"appId":4}]}])",
                  false, {"新"}, {"appsDic"}, {}}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// An empty reply leaves the screen in its empty state after a single request; the reply is swapped
// before the pop so that the second request gets the default tabs.
TEST_F(ExploreTabTest, AnEmptyTabAsksAgainOnTheNextAppearance) {
    content.setTabsJson("[]");
    open();
    ASSERT_TRUE(screen->EmptyData());
    EXPECT_EQ(content.requestCount(), 1);

    // Pushing another controller and popping it makes the Explore screen appear again, which is
    // what triggers the second request.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    settle();
    content.setTabsJson(lab::ExploreContentHandler::defaultTabsJson(tracking));
    navigation->popViewControllerAnimated(false);
    settle();
    // Both conditions are needed: the count rises when the request starts, but the tabs exist only
    // once requesting has finished.
    ASSERT_TRUE(spinUntil([&] { return content.requestCount() == 2 && !screen->isRequesting(); }));
    settle();
    EXPECT_EQ(tabTitles().size(), 4u);
}

TEST_F(ExploreTabTest, AFailedRequestShowsTheCachedTabsOnly) {
    // Seeds the cache with one surfings tab so that, after a failure, the strip can only show what
    // was cached.
    defaults().setObject("surfingsDic", fnd::Value::dictionary({{"tabType", "surfings"}, {"tabName", "冲浪"},
                                                                {"surfings", fnd::Value::array()}}));
    // Each failure kind is tried on a fresh screen: failNext applies to the next "tan.suo" call,
    // and the screen, navigation and root are dropped so the next open() builds anew.
    for (const auto failure : {lab::OwnServiceFake::Failure::ServerError, lab::OwnServiceFake::Failure::NoResult}) {
        SCOPED_TRACE(static_cast<int>(failure));
        ownService.failNext("tan.suo", failure);
        open();
        EXPECT_EQ(tabTitles(), (std::vector<std::string>{"冲浪"}));
        // A failed request stores no points.
        EXPECT_FALSE(defaults().hasKey("cuidpoints"));
        screen.reset();
        navigation.reset();
        window->setRootViewController(nullptr);
    }
}

// When the reply carries a phone and none is bound, the phone becomes the bound phone and is
// archived in the login file under "bindphone".
TEST_F(ExploreTabTest, APhoneInTheReplyBecomesTheBoundPhoneWhenNoneIsBound) {
    content.setPhone("13301234567");
    content.setSumPoints(300);
    open();
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13301234567");
    const auto login = fnd::KeyedArchive::unarchiveObjectWithFile(LoginAccountUtil::GetLoginFileName());
    ASSERT_TRUE(login);
    EXPECT_EQ((*login)["bindphone"].stringValue(), "13301234567");
    // With a phone in the reply, the points go to "lastPoints" instead of "cuidpoints".
    EXPECT_EQ(defaults().integerForKey("lastPoints"), 300);
    EXPECT_FALSE(defaults().hasKey("cuidpoints"));
}

TEST_F(ExploreTabTest, AnAlreadyBoundPhoneLeavesThePointsLoginFileAlone) {
    InstanceObject::setBindPhoneString("13300000000");
    content.setPhone("13301234567");
    open();
    // The request carries the phone that is already bound, and the reply's phone does not replace
    // it.
    EXPECT_EQ(content.lastPhone(), "13300000000");
    EXPECT_FALSE(std::filesystem::exists(LoginAccountUtil::GetLoginFileName()));
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13300000000");
    // The points still land in "lastPoints" (120 from the default reply), even though the login
    // file is never written.
    EXPECT_EQ(defaults().integerForKey("lastPoints"), 120);
}

// Zero, negative and absent points each store nothing; a single observer spans all three rounds,
// so its total must stay at zero.
TEST_F(ExploreTabTest, NoPositivePointsStoresAndPostsNothing) {
    const auto refreshes = countPosts("refreashPoints");
    for (const auto points : {std::optional<long long>(0), std::optional<long long>(-5), std::optional<long long>()}) {
        content.setSumPoints(points);
        open();
        EXPECT_FALSE(defaults().hasKey("cuidpoints"));
        screen.reset();
        navigation.reset();
        window->setRootViewController(nullptr);
    }
    EXPECT_EQ(*refreshes, 0);
}

TEST_F(ExploreTabTest, TheMapTileOpensTheHotspotMap) {
    open();
    // Counting starts after open() so only the post caused by the tap is counted.
    const auto hidden = countPosts("hiddenrootnavbar");
    driver.tap("#map");
    settle();
    EXPECT_NE(dynamic_cast<MapViewController*>(navigation->topViewController()), nullptr);
    // The map is pushed with the bottom bar hidden and one "hiddenrootnavbar" post.
    EXPECT_TRUE(navigation->topViewController()->hidesBottomBarWhenPushed());
    EXPECT_EQ(*hidden, 1);
    navigation->popViewControllerAnimated(false);
    settle();
}

TEST_F(ExploreTabTest, TheProfileItemWithoutAPhonePushesThePhoneBindingOnTheTab) {
    open();
    const auto hidden = countPosts("hiddenrootnavbar");
    // Switches the strip to the activities tab, then advances the driver one step so that the
    // tab's table is laid out.
    driver.tap("活动");
    driver.advance(1);
    ASSERT_NE(screen->vc4(), nullptr);
    // The profile item is row 1 of section 0; its icon button is found by kIconTag inside the
    // cell's content view.
    ui::TableViewCell* cell = screen->vc4()->tableViewList()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    ASSERT_NE(cell, nullptr) << driver.screen();
    auto* icon = dynamic_cast<ui::Button*>(cell->contentView().viewWithTag(ExploreListViewController::kIconTag));
    ASSERT_NE(icon, nullptr);
    driver.tapView(*icon);
    settle();
    // With no bound phone, tapping the icon pushes the phone-binding screen on this tab's
    // navigation, with the bottom bar hidden.
    auto* binding = dynamic_cast<BindingPhoneViewController*>(navigation->topViewController());
    ASSERT_NE(binding, nullptr);
    EXPECT_TRUE(binding->hidesBottomBarWhenPushed());
    EXPECT_EQ(*hidden, 1);
    navigation->popViewControllerAnimated(false);
    settle();
}

}  // namespace
}  // namespace explore_test
