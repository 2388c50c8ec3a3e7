// One complete hotspot login and logoff through VelantraWifi against the lab gateway on loopback
// (probe, portal page, login POST, logoff GET, with everything the login keeps and reports), next
// to a bare libcurl easy handle making the same three HTTP exchanges. Compare the two
// items_per_second figures of one run. The login's files (state file, user defaults, keychain)
// live in a container root under $TMPDIR: TMPDIR=/dev/shm leaves the disk's flush latency out.

#include "AccountConfigUtil.h"
#include "CaptiveNetwork.h"
#include "Clock.h"
#include "KeyedArchive.h"
#include "Paths.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "Settings.h"
#include "UserDefaults.h"
#include "VelantraWifi.h"
#include "VelantraWifiDelegate.h"

#include "DeploymentSettings.h"
#include "HotspotGateway.h"
#include "HotspotGatewayLoginForm.h"
#include "LabCA.h"
#include "StatisticsServiceFake.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr const char* kUser = "13301234567";
constexpr const char* kLogin = "13301234567@cdma.bj.corvanta.example";
constexpr const char* kPassword = "Pw9!x&=y";

// The outside world of the benchmark: a container root, the lab's gateway and statistics services
// and the device on the hotspot with a current account.
struct World {
    std::string home;
    lab::HotspotGateway gateway;
    lab::StatisticsServiceFake statistics{lab::LabCA::shared()};

    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hotspot-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        home = pattern;
        fnd::Paths::setHome(home);
        fnd::UserDefaults::resetStandard();

        lab::DeploymentSettings settings;
        settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
        gateway.addSettings(settings);
        statistics.addSettings(settings);
        settings.set("/realm/timeCard", "card.corvanta.example");
        settings.set("/realm/defaultMobile", "cdma.corvanta.example");
        settings.set("/network/wifiInterface", "lo");
        fnd::Settings::loadText(settings.text());

        gateway.addAccount(kLogin, kPassword);
        fnd::KeyedArchive::archiveRootObject(
            fnd::Value::dictionary({{"CFG_UserName", kUser}, {"CFG_City", "bj"}, {"CFG_Password", kPassword}}),
            AccountConfigUtil::GetDataFileName());
        AccountConfigUtil::updateConfigDic();
        net::CaptiveNetwork::shared().setSSIDOverride("Velantra");
        net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
    }
    ~World() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

World& world() {
    static World instance;
    return instance;
}

struct QuietScreen : VelantraWifiDelegate {
    void velantraWifiDidChangeStatusView(int) override {}
    void velantraWifiDidChangeStatusMessage(const std::string&) override {}
    void velantraWifiDidDebugMessage(const std::string&) override {}
    void velantraWifiDidWifiStateChanged(int) override {}
    void velantraWifiDidLoginStateChanged(int) override {}
    void showAccountViewController() override {}
    void switchConnectButtonOnMainThread(bool) override {}
    void velantraDailButtonStateChangedOnMainthread(bool) override {}
    void showAlertViewOnZentravoView(const std::string&, bool) override {}
    void reloadBannerViewIfNotLoaded() override {}
};

void VelantraWifiLoginAndLogoff(benchmark::State& state) {
    World& w = world();
    QuietScreen screen;
    auto wifi = std::make_unique<VelantraWifi>();
    wifi->initWithFile(fnd::Paths::documentPath("state.plist"), &screen);
    fnd::RunLoop& loop = fnd::RunLoop::main();
    for (auto _ : state) {
        wifi->loginAsyn("", "");
        while (wifi->isActived()) loop.runOnce();
        if (!wifi->connected()) {
            state.SkipWithError("login failed");
            break;
        }
        wifi->doLogoutAsyn();
        while (wifi->isActived()) loop.runOnce();
        if (wifi->connected()) {
            state.SkipWithError("logoff failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    (void)w;
}
BENCHMARK(VelantraWifiLoginAndLogoff)->UseRealTime();

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

void BareLibcurlExchanges(benchmark::State& state) {
    World& w = world();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "CDMA+WLAN");
    const std::string probe = w.gateway.probeUrl() + "/ppp.png";
    const std::string form =
        lab::HotspotGatewayLoginForm{kLogin, kPassword, w.gateway.originatingServer()}.body();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    for (auto _ : state) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(easy, CURLOPT_URL, probe.c_str());
        curl_easy_perform(easy);
        curl_easy_setopt(easy, CURLOPT_URL, w.gateway.loginUrl().c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_perform(easy);
        const bool loggedIn = w.gateway.internetOpen();
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(easy, CURLOPT_URL, w.gateway.logoffUrl().c_str());
        curl_easy_perform(easy);
        if (!loggedIn || w.gateway.internetOpen()) {
            state.SkipWithError("exchanges failed");
            break;
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareLibcurlExchanges)->UseRealTime();

}  // namespace
