#include "Updater.h"
#include "DeviceType.h"
#include "DownloaderManager.h"
#include "IdentifierAddition.h"
#include "http_util_test_fixture.h"

#include "AlertView.h"
#include "Application.h"
#include "FileManager.h"
#include "Json.h"
#include "Paths.h"
#include "Reachability.h"
#include "UserDefaults.h"

#include "LabCA.h"
#include "OperatorWebSite.h"
#include "RealmMapServiceFake.h"
#include "StatisticsServiceFake.h"
#include "UpdateServiceFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using core_test::ServiceClientTest;

class UpdaterTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        useSettings({&update, &webSite, &statistics, &realmMap}, [](lab::DeploymentSettings& settings) {
            settings.set("/realm/timeCard", "card.lab.example");
            settings.set("/realm/defaultMobile", "cdma.lab.example");
        });
        ui::Application::sharedApplication().reset();
        net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
        updater.setLoginAccountSource({});
    }
    void TearDown() override {
        net::Reachability::setStatusOverride(std::nullopt);
        ui::Application::sharedApplication().reset();
        ServiceClientTest::TearDown();
    }

    void check(bool shouldReturn) {
        updater.checkUpdate("ZENTRAVO.IOS", shouldReturn);
        ASSERT_TRUE(spinMainUntil([&] { return !updater.isCheckingUpdate(); }));
    }

    // Title, message and buttons of every alert shown, in order.
    static std::vector<std::string> alerts() {
        std::vector<std::string> shown;
        for (const ui::PopupPtr& popup : ui::Application::sharedApplication().popups()) {
            auto* alert = dynamic_cast<ui::AlertView*>(popup.get());
            std::string text = alert->title() + " | " + alert->message();
            for (const std::string& button : alert->buttonTitles()) text += " | " + button;
            shown.push_back(text);
        }
        return shown;
    }

    static fnd::Value jsonBody(const lab::RecordedRequest& request) {
        return fnd::Json::parse(request.body).value_or(fnd::Value());
    }

    lab::UpdateServiceFake update;
    lab::OperatorWebSite webSite;
    lab::StatisticsServiceFake statistics{lab::LabCA::shared()};
    lab::RealmMapServiceFake realmMap;
    Updater& updater = Updater::sharedManager();
};

TEST_F(UpdaterTest, UpdateCheckSendsTheClientFactsAndShowsTheServicesAnswer) {
    updater.setLoginAccountSource([] { return std::optional<std::string>("13312345678"); });
    fnd::UserDefaults::standardUserDefaults().setObject("locationProvince", "bj");
    check(true);
    updater.setLoginAccountSource([] { return std::optional<std::string>(); });
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey("locationProvince");
    check(false);

    const auto requests = update.http().requests();
    ASSERT_EQ(requests.size(), 2u);
    fnd::Value expected = fnd::Value::dictionary({
        {"apid", "ZENTRAVO.IOS"},
        {"version", "1+312"},
        {"clientid", "@" + *IdentifierAddition::uniqueDeviceIdentifier()},
        {"osversion", "7.0"},
        {"manufacturer", "Apple"},
        {"model", deviceType()},
    });
    EXPECT_EQ(jsonBody(requests[1]), expected);
    expected.set("dialaccount", "13312345678");
    expected.set("province", "bj");
    EXPECT_EQ(jsonBody(requests[0]), expected);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/Update/wifiupdater");
    EXPECT_EQ(requests[0].header("Accept-Language"), "zh-cn");
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded;charset=UTF-8");
    EXPECT_EQ(alerts(), (std::vector<std::string>{"提示 | 当前已是最新版本 | OK", "提示 | 当前已是最新版本 | OK"}));
}

TEST_F(UpdaterTest, ANewerVersionOffersTheDownloadPage) {
    update.setLatest(313, "发现新版本3.1.3", "修复了登录问题");
    check(false);
    check(false);
    ASSERT_EQ(alerts(), (std::vector<std::string>{"发现新版本3.1.3 | 修复了登录问题 | 前往下载 | 取消",
                                                  "发现新版本3.1.3 | 修复了登录问题 | 前往下载 | 取消"}));
    auto& application = ui::Application::sharedApplication();
    application.popups().back()->pressButton(1);
    EXPECT_TRUE(application.openedURLs().empty());
    application.popups().back()->pressButton(0);
    EXPECT_EQ(application.openedURLs(), std::vector<std::string>{webSite.server().url("/c.html")});
}

TEST_F(UpdaterTest, RefusalsAndFailuresAreShownAsThePartSays) {
    struct Case {
        const char* name;
        lab::Answer answer;
        bool shouldReturn;
        std::vector<std::string> alerts;
    };
    const std::vector<Case> cases = {
        {"unknown result", lab::Answer::make(200, R"({"result":2,"description":"x"})"), false, {"提示 | 参数错误 | OK"}},
        {"error status, asked", lab::Answer::make(500, "down"), true, {"提示 | 服务异常，请稍后再试 | OK"}},
        {"error status, not asked", lab::Answer::make(500, "down"), false, {}},
        {"empty body", lab::Answer::make(200, ""), true, {}},
        {"no result", lab::Answer::make(200, R"({"description":"x"})"), true, {}},
        {"not JSON", lab::Answer::make(200, "result: 1"), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Application::sharedApplication().reset();
        update.http().enqueue("POST", lab::UpdateServiceFake::kPath, c.answer);
        check(c.shouldReturn);
        EXPECT_EQ(alerts(), c.alerts);
    }
}

TEST_F(UpdaterTest, ASilentServiceEndsTheCheckAfter20Seconds) {
    for (bool shouldReturn : {true, false}) {
        SCOPED_TRACE(shouldReturn);
        ui::Application::sharedApplication().reset();
        const std::size_t before = update.http().requestCount();
        update.http().enqueue("POST", lab::UpdateServiceFake::kPath, lab::Answer::hang());
        updater.checkUpdate("ZENTRAVO.IOS", shouldReturn);
        ASSERT_TRUE(spinMainUntil([&] { return update.http().requestCount() == before + 1; }));
        fnd::Clock::advance(19.9);
        EXPECT_TRUE(updater.isCheckingUpdate());
        fnd::Clock::advance(0.2);
        EXPECT_FALSE(updater.isCheckingUpdate());
        EXPECT_EQ(alerts(), shouldReturn ? std::vector<std::string>{"提示 | 检查更新请求超时 | OK"} : std::vector<std::string>{});
        update.http().release();
    }
}

TEST_F(UpdaterTest, OneCheckAtATimeAndOfflineOnlyWhenAsked) {
    update.http().enqueue("POST", lab::UpdateServiceFake::kPath,
                          lab::Answer::make(200, R"({"result":0,"description":"最新"})").heldUntilRelease());
    updater.checkUpdate("ZENTRAVO.IOS", false);
    ASSERT_TRUE(spinMainUntil([&] { return update.http().requestCount() == 1; }));
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    updater.checkUpdate("ZENTRAVO.IOS", true);  // nothing at all, not even the offline alert
    EXPECT_TRUE(alerts().empty());
    update.http().release();
    ASSERT_TRUE(spinMainUntil([&] { return !updater.isCheckingUpdate(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{"提示 | 最新 | OK"});

    ui::Application::sharedApplication().reset();
    check(true);
    EXPECT_EQ(alerts(), std::vector<std::string>{"提示 | 未连接到互联网，建议您在有WiFi覆盖区域或者启动3G网络使用。 | 确定"});
    EXPECT_EQ(update.http().requestCount(), 1u);
    check(false);
    EXPECT_EQ(update.http().requestCount(), 2u);
}

TEST_F(UpdaterTest, OperatorStatisticsCarryTheReportAndTheClientFacts) {
    const std::string imei = *IdentifierAddition::uniqueDeviceIdentifier();
    updater.uploadStatistics(fnd::Value::dictionary({
        {"logintime", "1700000000"}, {"ts", "300"}, {"username", "13312345678"}, {"stattype", "0"},
        {"dialuptype", "21"}, {"lastaccount", "13300000000"}, {"lastduration", "60"}, {"laststattime", "1699990000"},
        {"lastFlux", "2048"}, {"location", "39.9,116.4"}, {"duration", "615.7"}, {"roam", "1"}, {"province", "bj"},
        {"ignored", "x"},
    }));
    updater.uploadStatistics(fnd::Value::dictionary({{"logintime", "1700000100"}, {"ts", "0"}}));
    updater.uploadStatistics(fnd::Value::dictionary({{"ts", "0"}}));  // no login time: nothing is sent
    ASSERT_TRUE(spinMainUntil([&] { return statistics.operatorService().requestCount() == 2; }));
    drainMain();

    auto requests = statistics.operatorService().requests();
    ASSERT_EQ(requests.size(), 2u);
    std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.body.size() > b.body.size(); });
    fnd::Value entry = fnd::Value::dictionary({
        {"clientver", "bundle3.1.2"}, {"innerver", ""}, {"language", "Chinese"}, {"mac", ""}, {"ssid", "Velantra"},
        {"platform", "iPhone OS"}, {"imei", imei}, {"ts", "300"}, {"osversion", "7.0"}, {"manufacturer", "apple"},
        {"model", deviceType()}, {"account", "13312345678"}, {"province", "bj"}, {"actype", ""},
        {"logintime", "1700000000"}, {"location", "39.9,116.4"}, {"lastFlux", "2048"},
    });
    EXPECT_EQ(jsonBody(requests[0]), fnd::Value::dictionary({
                                         {"statistics", fnd::Value::array({entry})}, {"account", "13312345678"},
                                         {"dialuptype", "21"}, {"stattype", "0"}, {"lastaccount", "13300000000"},
                                         {"lastduration", "60"}, {"laststattime", "1699990000"}, {"duration", "615"},
                                         {"roam", "1"},
                                     }));
    EXPECT_EQ(requests[0].path, "/PostStatistics.ashx");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded;charset=UTF-8");

    // Without a user name both accounts are empty; without a duration there is none.
    const fnd::Value bare = jsonBody(requests[1]);
    EXPECT_EQ(bare["account"], fnd::Value(""));
    EXPECT_EQ(bare["statistics"][0]["account"], fnd::Value(""));
    EXPECT_EQ(bare["statistics"][0]["province"], fnd::Value(""));
    EXPECT_FALSE(bare.contains("duration"));
    EXPECT_FALSE(bare.contains("roam"));
    EXPECT_FALSE(bare["statistics"][0].contains("location"));
}

TEST_F(UpdaterTest, ClientStatisticsEncodeThePairsAndEndAtTheFirstNil) {
    struct Case {
        const char* name;
        std::vector<fnd::Value> pairs;
        const char* query;
    };
    const std::vector<Case> cases = {
        {"texts and numbers",
         {"op", "login", "account", "a b&c=d", "logintime", 1700000000, "rate", 2.5, "v", "1.1"},
         "method=info&op=login&account=a%20b%26c%3Dd&logintime=1700000000&rate=2.5&v=1.1"},
        {"nil value", {"a", "1", "b", "2", "c", nullptr, "d", "4"}, "method=info&a=1&b=2&c="},
        {"nil key", {"a", "1", nullptr, "x", "d", "4"}, "method=info&a=1"},
        {"other kinds add nothing", {"list", fnd::Value::array({1}), "z", "9"}, "method=info&list=&z=9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = statistics.client().requestCount();
        // Blocking: the exchange has ended when the call returns.
        updater.behavior(true, "ZENTRAVO.IOS", c.pairs);
        ASSERT_EQ(statistics.client().requestCount(), before + 1);
        EXPECT_EQ(statistics.client().requests().back().query, c.query);
    }
    const lab::RecordedRequest request = statistics.client().requests().back();
    EXPECT_EQ(request.path, "/wlanapi/client");
    EXPECT_EQ(request.header("User-Agent"), "ZOR");
    EXPECT_EQ(request.header("APID"), "ZENTRAVO.IOS");
    EXPECT_EQ(request.header("VERSION"), "3.1.2");
    EXPECT_EQ(request.header("CLIENTID"), "@" + *IdentifierAddition::uniqueDeviceIdentifier());
    EXPECT_EQ(request.header("V"), "1.1");
    EXPECT_EQ(request.header("OSVERSION"), "7.0");
    EXPECT_EQ(request.header("MANUFACTURER"), "Apple");
    EXPECT_EQ(request.header("MODEL"), deviceType());
}

TEST_F(UpdaterTest, AReportReplyNamingANewerRealmMapHasItInstalled) {
    DownloaderManager::sharedManager().initialPmapXML();
    const auto announcing = [&](const char* version) {
        return lab::Answer::make(200, std::string(R"({"result":0,"hVersion":)") + version + R"(,"hDownloadUrl":")" +
                                          realmMap.mapUrl() + "\"}");
    };
    // The stored version, a newer one for a blocking report (whose reply is not read), a newer one.
    for (const char* version : {"2.2", "2.3", "2.4"})
        statistics.client().enqueue("GET", lab::StatisticsServiceFake::kClientPath, announcing(version));

    updater.behavior(false, "ZENTRAVO.IOS", {"op", "login"});
    ASSERT_TRUE(spinMainUntil([&] { return statistics.client().requestCount() == 1; }));
    updater.behavior(true, "ZENTRAVO.IOS", {"op", "login"});
    updater.behavior(false, "ZENTRAVO.IOS", {"op", "login"});
    ASSERT_TRUE(spinMainUntil([&] {
        return realmMap.http().requestCount() == 1 && !DownloaderManager::sharedManager().isDownloading() &&
               fnd::UserDefaults::standardUserDefaults().floatForKey("hVersion") == 2.4f;
    }));
    EXPECT_EQ(realmMap.http().requestCount(), 1u);
    EXPECT_EQ(fnd::FileManager::readFile(fnd::Paths::documentPath("pmap.xml")), realmMap.map());
}

// A report's reply announcing a version past a float's range is left: the map stays, and so does
// its version, so that the next announcement of a newer map is taken.
TEST_F(UpdaterTest, AVersionPastAFloatsRangeIsLeftAndALaterMapIsTaken) {
    DownloaderManager::sharedManager().initialPmapXML();
    const auto announcing = [&](const char* version) {
        return lab::Answer::make(200, std::string(R"({"result":0,"hVersion":)") + version + R"(,"hDownloadUrl":")" +
                                          realmMap.mapUrl() + "\"}");
    };
    for (const char* version : {"1e39", "2.2", "2.4"})
        statistics.client().enqueue("GET", lab::StatisticsServiceFake::kClientPath, announcing(version));

    updater.behavior(false, "ZENTRAVO.IOS", {"op", "login"});
    ASSERT_TRUE(spinMainUntil([&] { return statistics.client().requestCount() == 1; }));
    // A blocking report (whose reply is not read) turns the loop until it ends; the first reply is
    // read meanwhile.
    updater.behavior(true, "ZENTRAVO.IOS", {"op", "login"});
    EXPECT_EQ(realmMap.http().requestCount(), 0u);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().floatForKey("hVersion"), 2.2f);
    updater.behavior(false, "ZENTRAVO.IOS", {"op", "login"});
    ASSERT_TRUE(spinMainUntil([&] {
        return realmMap.http().requestCount() == 1 && !DownloaderManager::sharedManager().isDownloading() &&
               fnd::UserDefaults::standardUserDefaults().floatForKey("hVersion") == 2.4f;
    }));
    EXPECT_EQ(fnd::FileManager::readFile(fnd::Paths::documentPath("pmap.xml")), realmMap.map());
}

}  // namespace
