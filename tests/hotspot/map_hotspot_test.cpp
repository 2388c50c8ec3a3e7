#include "screen_fixture.h"

#include "APAnnotation.h"
#include "AlertView.h"
#include "ApDetailedViewController.h"
#include "Application.h"
#include "ApsViewController.h"
#include "Clock.h"
#include "Json.h"
#include "Label.h"
#include "LocationSource.h"
#include "MapViewController.h"
#include "NotificationCenter.h"
#include "PinAnnotationView.h"
#include "TableView.h"
#include "UserLocation.h"

#include <ostream>
#include <vector>

namespace screen_test {
namespace {

constexpr double kLatitude = lab::HotspotDatabase::kDefaultLatitude;
constexpr double kLongitude = lab::HotspotDatabase::kDefaultLongitude;

class MapTest : public ScreenTest {
protected:
    void TearDown() override {
        map_.reset();
        navigation_.reset();
        // Trackers that outlive the test (the shared location manager) keep the last fix: leave
        // them at the origin, where a process without a fix reports to be.
        loc::LocationSource::shared().setCoordinate(loc::Coordinate{0, 0});
        settle();
        loc::LocationSource::shared().clearOverride();
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        ScreenTest::TearDown();
    }

    // Pushes the map over a tab's root screen; the device is at `position` (nothing: no fix).
    void openMap(std::optional<loc::Coordinate> position) {
        loc::LocationSource::shared().setCoordinate(position);
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, "showrootnavbar", nullptr, [this](const fnd::Notification&) { ++barShown_; });
        navigation_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        show(navigation_);
        map_ = std::make_shared<MapViewController>();
        navigation_->pushViewController(map_, false);
        settle();
    }
    std::string status() {
        return static_cast<ui::Label*>(map_->view()->viewWithTag(MapViewController::kStatusLabelTag))->text();
    }
    std::vector<std::shared_ptr<APAnnotation>> pins() {
        std::vector<std::shared_ptr<APAnnotation>> found;
        for (const auto& annotation : map_->mapView()->annotations()) {
            if (auto pin = std::dynamic_pointer_cast<APAnnotation>(annotation)) found.push_back(pin);
        }
        return found;
    }
    void zoomTo(double latitudeSpan, double longitudeSpan) {
        map_->mapView()->setRegion({{kLatitude, kLongitude}, {latitudeSpan, longitudeSpan}});
        settle();
    }
    std::size_t queries() { return hotspotDatabase.server().requestCount(); }
    void answerNextQuery(const std::string& json) {
        hotspotDatabase.server().enqueue("POST", lab::HotspotDatabase::kQueryPath,
                                         lab::Answer::make(200, json, "application/json"));
    }
    // Opens the list of the hotspots in sight; nothing when it did not open.
    ApsViewController* openList() {
        driver.tap("列表");
        return dynamic_cast<ApsViewController*>(navigation_->topViewController());
    }
    // Locates the device and waits until the hotspots of its region are placed.
    void locate() {
        fnd::Clock::advance(0.2);
        ASSERT_TRUE(spinUntil([&] { return status().rfind("共获取", 0) == 0; }));
    }

    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<MapViewController> map_;
    int barShown_ = 0;
};

TEST_F(MapTest, LocatingTheUserQueriesTheVisibleBoxOnceAndPlacesOnePinPerHotspot) {
    openMap(loc::Coordinate{kLatitude, kLongitude});
    locate();

    EXPECT_EQ(status(), "共获取9个热点");
    EXPECT_EQ(map_->mapView()->region().span, (ui::CoordinateSpan{0.01, 0.01}));
    ASSERT_EQ(queries(), 1u);
    const lab::RecordedRequest query = hotspotDatabase.server().requests().front();
    EXPECT_EQ(query.header("Content-Type"), "application/x-www-form-urlencoded;charset=UTF-8");
    EXPECT_EQ(query.header("Accept-Language"), "zh-cn");
    const auto box = fnd::Json::parse(query.body);
    ASSERT_TRUE(box);
    const ui::MapRect visible = map_->mapView()->visibleMapRect();
    const ui::Coordinate northWest = ui::MapGeometry::coordinateForMapPoint(visible.origin);
    const ui::Coordinate southEast = ui::MapGeometry::coordinateForMapPoint(
        {visible.origin.x + visible.size.width, visible.origin.y + visible.size.height});
    EXPECT_EQ((*box)["nw_latitude"].doubleValue(), northWest.latitude);
    EXPECT_EQ((*box)["nw_longitude"].doubleValue(), northWest.longitude);
    EXPECT_EQ((*box)["se_latitude"].doubleValue(), southEast.latitude);
    EXPECT_EQ((*box)["se_longitude"].doubleValue(), southEast.longitude);

    ASSERT_EQ(pins().size(), 9u);
    EXPECT_EQ(map_->annotations().size(), 9u);
    const auto* pin = dynamic_cast<ui::PinAnnotationView*>(map_->mapView()->viewForAnnotation(*pins().front()));
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->pinColor(), ui::PinAnnotationView::PinColor::Purple);
    EXPECT_TRUE(pin->canShowCallout());
}

struct Zoom {
    double latitudeSpan;
    double longitudeSpan;
    bool queries;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const Zoom& c, std::ostream* os) { *os << c.latitudeSpan << " x " << c.longitudeSpan << (c.queries ? ", queried" : ", not queried"); }

class ZoomTest : public MapTest, public ::testing::WithParamInterface<Zoom> {};

TEST_P(ZoomTest, OnlyARegionNarrowerThanTheThresholdInOneDirectionIsQueried) {
    openMap(std::nullopt);
    // The query stays unanswered, so the screen shows it under way however quickly the lab is
    // reached while the zoom settles.
    hotspotDatabase.server().enqueue("POST", lab::HotspotDatabase::kQueryPath, lab::Answer::hang());
    zoomTo(GetParam().latitudeSpan, GetParam().longitudeSpan);
    if (GetParam().queries) {
        EXPECT_EQ(status(), "正在获取热点数据...");
        EXPECT_TRUE(spinUntil([&] { return queries() == 1; }));
        EXPECT_EQ(status(), "正在获取热点数据...");
    } else {
        EXPECT_EQ(status(), "试试放大地图，以检视更精确的区域");
        EXPECT_EQ(queries(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, ZoomTest,
                         ::testing::Values(Zoom{0.014, 0.05, true}, Zoom{0.05, 0.014, true}, Zoom{0.015, 0.02, false},
                                           Zoom{0.02, 0.02, false}));

TEST_F(MapTest, WithoutLocationServicesLocatingShowsTheAlert) {
    openMap(std::nullopt);
    auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "定位失败");
    EXPECT_EQ(alert->message(), "请开启\"设置-定位服务\"中的相关选项");
}

TEST_F(MapTest, AHotspotListedTwiceGetsOnePinAndIsCountedTwice) {
    const std::string reply = R"({"result": [
        {"sid": "a", "name": "甲", "address": "一路", "latitude": 30.661, "longitude": 104.061},
        {"sid": "a", "name": "甲", "address": "一路", "latitude": 30.661, "longitude": 104.061},
        {"sid": "b", "name": "乙", "address": "二路", "latitude": "30.659", "longitude": "104.059"},
        {"name": "no id"}]})";
    answerNextQuery(reply);
    answerNextQuery(reply);
    openMap(std::nullopt);
    zoomTo(0.01, 0.01);
    ASSERT_TRUE(spinUntil([&] { return status() == "共获取4个热点"; }));
    ASSERT_EQ(pins().size(), 2u);
    EXPECT_EQ(pins()[1]->coordinate(), (ui::Coordinate{30.659, 104.059}));

    // Panning back over the same area asks again but places nothing twice.
    map_->mapView()->setCenterCoordinate({kLatitude + 0.001, kLongitude});
    ASSERT_TRUE(spinUntil([&] { return queries() == 2 && status() == "共获取4个热点"; }));
    EXPECT_EQ(pins().size(), 2u);
    EXPECT_EQ(map_->annotations(), (std::vector<std::string>{"a", "b"}));
}

struct OddReply {
    const char* name;
    lab::Answer answer;
    const char* label;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const OddReply& c, std::ostream* os) { *os << c.name; }

class OddReplyTest : public MapTest, public ::testing::WithParamInterface<OddReply> {};

// A query that ends without hotspots to place says how it ended: none found, or failed (refused,
// unreadable, or no answer at all); it never stays "正在获取热点数据...".
TEST_P(OddReplyTest, AnswersWithoutHotspotsShowZeroOrTheFailure) {
    hotspotDatabase.server().enqueue("POST", lab::HotspotDatabase::kQueryPath, GetParam().answer);
    openMap(std::nullopt);
    zoomTo(0.01, 0.01);
    ASSERT_TRUE(spinUntil([&] { return queries() == 1; }));
    // The screen has read the answer once the exchange has given its object back.
    EXPECT_TRUE(spinUntil([&] { return status() == GetParam().label; }));
    settle();
    EXPECT_EQ(status(), GetParam().label);
    EXPECT_TRUE(pins().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OddReplyTest,
    ::testing::Values(
        OddReply{"EmptyResult", lab::Answer::make(200, R"({"result": []})", "application/json"), "共获取0个热点"},
        OddReply{"NoResult", lab::Answer::make(200, R"({"count": 0})", "application/json"), "共获取0个热点"},
        OddReply{"EmptyObject", lab::Answer::make(200, "{}", "application/json"), MapViewController::kQueryFailed},
        OddReply{"EmptyArray", lab::Answer::make(200, "[]", "application/json"), MapViewController::kQueryFailed},
        OddReply{"NotJson", lab::Answer::make(200, "<html>busy</html>", "text/html"), MapViewController::kQueryFailed},
        OddReply{"ServerError", lab::Answer::make(500, R"({"result": [{"sid": "x"}]})", "application/json"),
                 MapViewController::kQueryFailed},
        OddReply{"ConnectionReset", lab::Answer::reset(), MapViewController::kQueryFailed}),
    [](const ::testing::TestParamInfo<OddReply>& info) { return std::string(info.param.name); });

TEST_F(MapTest, TheListShowsTheVisiblePinsAndAChosenRowIsCentredOnTheMap) {
    openMap(loc::Coordinate{kLatitude, kLongitude});
    locate();
    ApsViewController* list = openList();
    ASSERT_NE(list, nullptr);
    // Every placed hotspot is visible, so the scan for the first one passed the user's location.
    ASSERT_EQ(list->visiableAPA().size(), 9u);
    const auto* third = dynamic_cast<const APAnnotation*>(list->visiableAPA()[2].get());
    ASSERT_NE(third, nullptr);
    const std::string shown = driver.screen();
    EXPECT_NE(shown.find(third->title()), std::string::npos) << shown;
    EXPECT_NE(shown.find(third->subTitle()), std::string::npos) << shown;

    const ui::Coordinate target = third->coordinate();
    const std::string name = third->title();
    driver.selectRow(2);
    EXPECT_EQ(navigation_->topViewController(), map_.get());
    const auto selected = map_->mapView()->selectedAnnotations();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->title(), name);
    fnd::Clock::advance(0.5);
    EXPECT_EQ(map_->mapView()->region().center, target);
}

// The list is fitted between the map's bar and the screen's foot: its last row, at first cut by the
// foot, shows its address once the list is scrolled.
TEST_F(MapTest, TheListsLastRowScrollsWholeIntoSight) {
    openMap(loc::Coordinate{kLatitude, kLongitude});
    locate();
    ApsViewController* list = openList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->visiableAPA().size(), 9u);
    const auto* last = dynamic_cast<const APAnnotation*>(list->visiableAPA().back().get());
    ASSERT_NE(last, nullptr);
    const std::string row = "8) " + last->title() + "  " + last->subTitle() + " (i) >";
    driver.scroll(1);
    EXPECT_NE(driver.screen().find(row), std::string::npos) << driver.screen();
}

TEST_F(MapTest, BeforeAnyHotspotIsPlacedTheListHoldsTheUsersLocation) {
    answerNextQuery(R"({"result": []})");
    openMap(loc::Coordinate{kLatitude, kLongitude});
    locate();
    ASSERT_EQ(status(), "共获取0个热点");
    ApsViewController* list = openList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->visiableAPA().size(), 1u);
    EXPECT_NE(dynamic_cast<const ui::UserLocation*>(list->visiableAPA().front().get()), nullptr);
    EXPECT_NE(driver.screen().find("当前位置"), std::string::npos);
}

// The map's region follows the user only when locating; the user's own location on it follows
// the device: it leaves the map (and the list) when the position is taken away, and the locate
// button, in sight at the foot of the screen, centres the map on where the device has moved since
// and asks for the hotspots there.
TEST_F(MapTest, TheUsersLocationFollowsTheDeviceAndTheLocateButtonCentresOnIt) {
    answerNextQuery(R"({"result": []})");
    openMap(loc::Coordinate{kLatitude, kLongitude});
    locate();
    const ui::Coordinate moved{kLatitude + 0.003, kLongitude + 0.002};
    loc::LocationSource::shared().setCoordinate(loc::Coordinate{moved.latitude, moved.longitude});
    settle();
    ASSERT_TRUE(map_->mapView()->userLocation().location().has_value());
    EXPECT_EQ(map_->mapView()->userLocation().coordinate(), moved);
    EXPECT_EQ(map_->mapView()->region().center, (ui::Coordinate{kLatitude, kLongitude})) << "no locating, no move";
    EXPECT_EQ(queries(), 1u);

    driver.tap("#dingwei");
    fnd::Clock::advance(0.2);
    EXPECT_EQ(map_->mapView()->region().center, moved);
    ASSERT_TRUE(spinUntil([&] { return queries() == 2 && status().rfind("共获取", 0) == 0; }));
    EXPECT_FALSE(pins().empty());

    loc::LocationSource::shared().setCoordinate(std::nullopt);
    settle();
    EXPECT_FALSE(map_->mapView()->userLocation().location().has_value());
    EXPECT_EQ(driver.screen().find("当前位置"), std::string::npos);
    ApsViewController* list = openList();
    ASSERT_NE(list, nullptr);
    for (const auto& entry : list->visiableAPA()) EXPECT_EQ(dynamic_cast<const ui::UserLocation*>(entry.get()), nullptr);
}

TEST_F(MapTest, TheBackButtonShowsTheRootBarAgain) {
    openMap(std::nullopt);
    driver.pressAlertButton("确定");
    driver.goBack();
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_EQ(barShown_, 1);
}

class HotspotDetailTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        lab::HotspotDatabase::Hotspot hotspot = lab::HotspotDatabase::hotspotsAround(kLatitude, kLongitude, 1).front();
        hotspot.sid = "h1";
        hotspot.name = "实验咖啡厅";
        hotspot.address = "实验路一号，靠近地铁站出口的那栋楼的一层";
        hotspot.openingHours.fill(lab::HotspotDatabase::packHours(9, 0, 18, 0));
        hotspot.openingHours[static_cast<std::size_t>(ApDetailedViewController::todayRow())] =
            lab::HotspotDatabase::packHours(8, 30, 22, 0);
        hotspot.openingHours[6] = lab::HotspotDatabase::packHours(0, 0, 23, 59);
        if (ApDetailedViewController::todayRow() == 6) hotspot.openingHours[5] = lab::HotspotDatabase::packHours(0, 0, 23, 59);
        hotspotDatabase.setHotspots({hotspot});
    }
    // The detail screen pushed from the pin's callout.
    ApDetailedViewController& detailFromCallout() {
        openMap(loc::Coordinate{kLatitude, kLongitude});
        locate();
        const auto pin = pins().front();
        EXPECT_TRUE(map_->mapView()->tapAnnotation(*pin));
        EXPECT_TRUE(map_->mapView()->tapCalloutAccessory(*pin));
        auto* detail = dynamic_cast<ApDetailedViewController*>(navigation_->topViewController());
        EXPECT_NE(detail, nullptr);
        return *detail;
    }
    // The text of a row, scrolled into sight.
    static std::pair<std::string, std::string> row(ApDetailedViewController& detail, int section, int index) {
        auto* table = static_cast<ui::TableView*>(detail.view()->viewWithTag(ApDetailedViewController::kTableTag));
        table->scrollToRowAtIndexPath(ui::IndexPath::forRow(index, section), ui::TableView::ScrollPosition::Middle, false);
        ui::TableViewCell* cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(index, section));
        if (cell == nullptr) return {};
        return {cell->textLabel().text(), cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string()};
    }
    static std::optional<ui::Color> rowColour(ApDetailedViewController& detail, int section, int index) {
        auto* table = static_cast<ui::TableView*>(detail.view()->viewWithTag(ApDetailedViewController::kTableTag));
        table->scrollToRowAtIndexPath(ui::IndexPath::forRow(index, section), ui::TableView::ScrollPosition::Middle, false);
        return table->cellForRowAtIndexPath(ui::IndexPath::forRow(index, section))->backgroundColor();
    }
};

TEST_F(HotspotDetailTest, TheDetailShowsTheHotspotAndTodaysOpeningHoursFromThePackedValue) {
    ApDetailedViewController& detail = detailFromCallout();
    ASSERT_TRUE(spinUntil([&] { return detail.loadStatus() == ApDetailedViewController::Loaded; }));
    EXPECT_EQ(detail.title(), "实验咖啡厅");
    EXPECT_EQ(row(detail, 0, 0).first, "实验咖啡厅");
    EXPECT_EQ(row(detail, 0, 5), (std::pair<std::string, std::string>{"地址", "实验路一号，靠近地铁站出口的那栋楼的一层"}));
    const int today = ApDetailedViewController::todayRow();
    EXPECT_EQ(row(detail, 2, today).second, "08:30 - 22:00");
    EXPECT_EQ(rowColour(detail, 2, today), (ui::Color{1.0, 1.0, 0.7, 1.0, {}}));
    const int other = today == 6 ? 5 : 6;
    EXPECT_EQ(row(detail, 2, other).second, "00:00 - 23:59");
    EXPECT_EQ(rowColour(detail, 2, other), ui::Color::whiteColor());
    const auto request = fnd::Json::parse(hotspotDatabase.server().requests().back().body);
    EXPECT_EQ(*request, fnd::Value::dictionary({{"sid", "h1"}}));

    // The address row shows its whole text; the kind row nothing.
    driver.selectRow(1, 0);
    EXPECT_EQ(ui::Application::sharedApplication().topPopup(), nullptr);
    driver.selectRow(5, 0);
    auto* alert = dynamic_cast<ui::AlertView*>(ui::Application::sharedApplication().topPopup());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "实验路一号，靠近地铁站出口的那栋楼的一层");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"关闭"});
    driver.pressAlertButton("关闭");

    driver.tap("导航");
    ASSERT_EQ(ui::Application::sharedApplication().openedURLs().size(), 1u);
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().front().rfind("maps://", 0), 0u);
}

// The detail is fitted between the map's bar and the screen's foot: its last row, the last day's
// opening hours, scrolls into sight.
TEST_F(HotspotDetailTest, TheLastDaysOpeningHoursScrollIntoSight) {
    ApDetailedViewController& detail = detailFromCallout();
    ASSERT_TRUE(spinUntil([&] { return detail.loadStatus() == ApDetailedViewController::Loaded; }));
    settle();
    driver.scroll(5);
    EXPECT_NE(driver.screen().find("6) 周日  "), std::string::npos) << driver.screen();
}

struct DetailAnswer {
    const char* name;
    lab::Answer answer;
    const char* title;
    const char* value;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const DetailAnswer& c, std::ostream* os) { *os << c.name; }

class DetailAnswerTest : public HotspotDetailTest, public ::testing::WithParamInterface<DetailAnswer> {};

TEST_P(DetailAnswerTest, TheTitleAndValuesFollowTheLoadingState) {
    hotspotDatabase.server().enqueue("POST", lab::HotspotDatabase::kDetailPath, GetParam().answer);
    openMap(std::nullopt);
    driver.pressAlertButton("确定");
    auto detail = std::make_shared<ApDetailedViewController>("h1");
    navigation_->pushViewController(detail, false);
    ASSERT_TRUE(spinUntil([&] { return hotspotDatabase.server().requestCount() == 1; }));
    EXPECT_TRUE(spinUntil([&] { return detail->title() == GetParam().title; }));
    settle();
    EXPECT_EQ(detail->title(), GetParam().title);
    EXPECT_EQ(row(*detail, 0, 1).second, GetParam().value);
    EXPECT_EQ(row(*detail, 2, 0).second, GetParam().value);
    hotspotDatabase.server().release();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DetailAnswerTest,
    ::testing::Values(DetailAnswer{"Hanging", lab::Answer::hang(), "正在载入数据...", "载入中..."},
                      DetailAnswer{"ServerError", lab::Answer::make(500, "busy"), "载入失败", "载入失败"},
                      DetailAnswer{"EmptyObject", lab::Answer::make(200, "{}"), "正在载入数据...", "载入中..."},
                      DetailAnswer{"OnlyAName", lab::Answer::make(200, R"({"name": "只有名字"})"), "只有名字", ""}),
    [](const ::testing::TestParamInfo<DetailAnswer>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screen_test
