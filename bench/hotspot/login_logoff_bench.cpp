// One complete hotspot login and logoff through VelantraWifi against the lab on loopback, next to
// its bare floor. A program iteration is: the login (probe, portal page, login POST, with
// everything the login keeps), one virtual second so that the login's two usage reports go out
// and are answered, then the logoff (its two reports and the logoff GET, with everything the logoff
// keeps). The bare floor replays, with one libcurl easy handle and nothing else around it, the very
// exchanges one program iteration made (taken from the lab's records, in the order they arrived).
// The ratio program / bare of the same run is printed at the end.
//
// The same iteration with 10,000 Explore items cached in the user defaults (as the launch declares
// the application's caches) is measured against the plain one.
//
// The login's files (state file, user defaults, keychain) live in a container root under $TMPDIR;
// the context lines name its folder and file system. TMPDIR=/dev/shm leaves the disk's flush
// latency out; the default /tmp shows it. The flushes to disk count in the program's time: each
// file's data is flushed before it is renamed into place, and the folders' flushes, which the
// program leaves to a thread of its own, are waited for by the last iteration.

#include "AccountConfigUtil.h"
#include "CaptiveNetwork.h"
#include "ContentCaches.h"
#include "Clock.h"
#include "DiskFlush.h"
#include "FlushGroup.h"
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
#include "LabCA.h"
#include "OwnServiceFake.h"
#include "StatisticsServiceFake.h"

#include "ExploreItems.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUser = "13301234567";
constexpr const char* kLogin = "13301234567@cdma.bj.corvanta.example";
constexpr const char* kPassword = "Pw9!x&=y";
constexpr double kLoginReportDelay = 1;
// The hotspot client's start-up work (its notices request) is done this long after it starts.
constexpr double kStartupWorkDelay = 8;

// The file system holding `path`, by name where it is a usual one.
std::string fileSystemOf(const std::string& path) {
    struct statfs facts {};
    if (::statfs(path.c_str(), &facts) != 0) return "unknown";
    switch (static_cast<unsigned long>(facts.f_type)) {
    case TMPFS_MAGIC: return "tmpfs";
    case EXT4_SUPER_MAGIC: return "ext4";
    case OVERLAYFS_SUPER_MAGIC: return "overlayfs";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case XFS_SUPER_MAGIC: return "xfs";
    default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(facts.f_type));
    return text;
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

// One request a lab server received, with the server it went to.
struct Exchange {
    const lab::HttpServer* server;
    lab::RecordedRequest request;
};

// The outside world of the benchmark: a container root, the lab's gateway, statistics services and
// own service, the device on the hotspot with a current account, and the program's hotspot client
// past its start-up work.
class World {
public:
    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hotspot-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        home_ = pattern;
        fnd::Paths::setHome(home_);
        fnd::UserDefaults::resetStandard();
        ContentCaches::keepApart(fnd::UserDefaults::standardUserDefaults());

        lab::DeploymentSettings settings;
        settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
        gateway_.addSettings(settings);
        statistics_.addSettings(settings);
        ownService_.addSettings(settings);
        settings.set("/realm/timeCard", "card.corvanta.example");
        settings.set("/realm/defaultMobile", "cdma.corvanta.example");
        settings.set("/network/wifiInterface", "lo");
        fnd::Settings::loadText(settings.text());

        gateway_.addAccount(kLogin, kPassword);
        fnd::KeyedArchive::archiveRootObject(
            fnd::Value::dictionary({{"CFG_UserName", kUser}, {"CFG_City", "bj"}, {"CFG_Password", kPassword}}),
            AccountConfigUtil::GetDataFileName());
        AccountConfigUtil::updateConfigDic();
        net::CaptiveNetwork::shared().setSSIDOverride("Velantra");
        net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        wifi_ = std::make_unique<VelantraWifi>();
        wifi_->initWithFile(fnd::Paths::documentPath("state.plist"), &screen_);
        fnd::Clock::advance(kStartupWorkDelay);
        for (int turns = 0; ownService_.http().requestCount() == 0; ++turns) {
            if (turns > 1'000'000) throw std::runtime_error("the start-up work did not reach the own service");
            fnd::RunLoop::main().runOnce(0.01);
        }
    }
    ~World() {
        wifi_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const std::string& home() const { return home_; }
    lab::HotspotGateway& gateway() { return gateway_; }

    // One program login and logoff with their reports; an empty text when all went through, else
    // what did not.
    std::string loginAndLogoff() {
        fnd::RunLoop& loop = fnd::RunLoop::main();
        const std::size_t reports = statistics_.client().requestCount();
        wifi_->loginAsyn("", "");
        while (wifi_->isActived()) loop.runOnce();
        if (!wifi_->connected()) return "login failed";
        fnd::Clock::advance(kLoginReportDelay);
        if (!runUntilReports(reports + 1)) return "the login's reports did not arrive";
        wifi_->doLogoutAsyn();
        while (wifi_->isActived()) loop.runOnce();
        if (wifi_->connected()) return "logoff failed";
        if (!runUntilReports(reports + 2)) return "the logoff's reports did not arrive";
        return {};
    }

    // How many requests each lab server has received so far.
    std::vector<std::size_t> requestCounts() {
        std::vector<std::size_t> counts;
        for (const lab::HttpServer* server : servers()) counts.push_back(server->requestCount());
        return counts;
    }

    // The requests received since `counts`, in the order they arrived.
    std::vector<Exchange> exchangesSince(const std::vector<std::size_t>& counts) {
        std::vector<Exchange> exchanges;
        const std::vector<const lab::HttpServer*> all = servers();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::vector<lab::RecordedRequest> requests = all[i]->requests();
            for (std::size_t k = counts[i]; k < requests.size(); ++k) exchanges.push_back({all[i], requests[k]});
        }
        std::stable_sort(exchanges.begin(), exchanges.end(),
                         [](const Exchange& a, const Exchange& b) { return a.request.time < b.request.time; });
        return exchanges;
    }

private:
    std::vector<const lab::HttpServer*> servers() {
        return {&gateway_.server(), &statistics_.client(), &statistics_.operatorService(), &ownService_.http()};
    }

    // Runs the loop until both statistics services have received `count` reports each.
    bool runUntilReports(std::size_t count) {
        fnd::RunLoop& loop = fnd::RunLoop::main();
        for (int turns = 0;
             statistics_.client().requestCount() < count || statistics_.operatorService().requestCount() < count;
             ++turns) {
            if (turns > 1'000'000) return false;
            loop.runOnce(0.01);
        }
        return true;
    }

    std::string home_;
    lab::HotspotGateway gateway_;
    lab::StatisticsServiceFake statistics_{lab::LabCA::shared()};
    lab::OwnServiceFake ownService_;
    QuietScreen screen_;
    std::unique_ptr<VelantraWifi> wifi_;
};

// Counts the flushes to disk while it lives: each file written durably has its data flushed once,
// and the flusher flushes each folder written in once per batch.
class FlushCount {
public:
    FlushCount() {
        fnd::DiskFlush::watchForTesting([this](fnd::DiskFlush::Kind kind, int) {
            ++(kind == fnd::DiskFlush::Kind::FileData ? files_ : folders_);
            return 0;
        });
    }
    ~FlushCount() { fnd::DiskFlush::watchForTesting({}); }
    FlushCount(const FlushCount&) = delete;
    FlushCount& operator=(const FlushCount&) = delete;

    double files() const { return static_cast<double>(files_.load()); }
    double folders() const { return static_cast<double>(folders_.load()); }

private:
    std::atomic<std::uint64_t> files_{0};
    std::atomic<std::uint64_t> folders_{0};
};

void VelantraWifiLoginAndLogoff(benchmark::State& state, World& w) {
    const std::vector<std::size_t> before = w.requestCounts();
    std::string error;
    if (!fnd::FlushGroup::waitForFlushes(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const FlushCount flushes;
    benchmark::IterationCount done = 0;
    for (auto _ : state) {
        const std::string failure = w.loginAndLogoff();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        // The flushes the logins handed over are theirs: the last iteration waits for them rather
        // than leave them to whatever runs next.
        if (++done == state.max_iterations && !fnd::FlushGroup::waitForFlushes(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["requests_per_login"] = static_cast<double>(w.exchangesSince(before).size()) /
                                           static_cast<double>(state.iterations());
    // The files each login and logoff writes durably (each a rename over the old file), and how
    // many times the flusher flushed a folder for all the iterations' writes.
    state.counters["durable_writes_per_login"] = flushes.files() / static_cast<double>(state.iterations());
    state.counters["folder_flushes"] = flushes.folders();
}

void VelantraWifiLoginAndLogoffWith10kCachedExploreItems(benchmark::State& state, World& w) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const fnd::Value caches = benchfloor::exploreCaches(10'000);
    for (const auto& [key, tab] : caches.dictionaryItems()) defaults.setObject(key, tab);
    std::string error;
    if (!defaults.synchronize(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    VelantraWifiLoginAndLogoff(state, w);
    for (const auto& entry : caches.dictionaryItems()) defaults.removeObjectForKey(entry.first);
    defaults.synchronize();
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// The header fields of a recorded request as libcurl takes them: the ones libcurl writes from the
// transfer itself (host, length, connection) are left to it, and it adds no "Expect" of its own.
curl_slist* headerList(const lab::RecordedRequest& request) {
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : request.headers) {
        if (strcasecmp(name.c_str(), "Host") == 0 || strcasecmp(name.c_str(), "Content-Length") == 0 ||
            strcasecmp(name.c_str(), "Connection") == 0)
            continue;
        list = curl_slist_append(list, (name + ": " + value).c_str());
    }
    return list;
}

// One recorded exchange made again, ready to perform.
struct Replay {
    std::string url;
    std::string method;
    std::string body;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers{nullptr, curl_slist_free_all};
    bool login = false;
};

void BareLibcurlExchanges(benchmark::State& state, World& w) {
    const std::vector<std::size_t> before = w.requestCounts();
    const std::string failure = w.loginAndLogoff();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    std::vector<Replay> replays;
    for (const Exchange& exchange : w.exchangesSince(before)) {
        Replay replay;
        replay.url = exchange.server->url(exchange.request.target);
        replay.method = exchange.request.method;
        replay.body = exchange.request.body;
        replay.headers.reset(headerList(exchange.request));
        replay.login = exchange.request.path == lab::HotspotGateway::kLoginPath;
        replays.push_back(std::move(replay));
    }

    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_CAINFO, lab::LabCA::shared().caFile().c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    for (auto _ : state) {
        bool loggedIn = false;
        for (const Replay& replay : replays) {
            curl_easy_setopt(easy, CURLOPT_URL, replay.url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, replay.headers.get());
            if (replay.method == "POST") {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(replay.body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, replay.body.data());
            } else {
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            }
            long status = 0;
            if (curl_easy_perform(easy) != CURLE_OK ||
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
                state.SkipWithError("an exchange failed");
                break;
            }
            if (replay.login) loggedIn = w.gateway().internetOpen();
        }
        if (!loggedIn || w.gateway().internetOpen()) {
            state.SkipWithError("the exchanges did not log in and off");
            break;
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations());
    state.counters["requests_per_login"] = static_cast<double>(replays.size());
}

}  // namespace

int main(int argc, char** argv) {
    World world;
    benchmark::AddCustomContext("container", world.home());
    benchmark::AddCustomContext("container_file_system", fileSystemOf(world.home()));
    benchmark::RegisterBenchmark("VelantraWifiLoginAndLogoff", VelantraWifiLoginAndLogoff, std::ref(world))->UseRealTime();
    benchmark::RegisterBenchmark("BareLibcurlExchanges", BareLibcurlExchanges, std::ref(world))->UseRealTime();
    benchmark::RegisterBenchmark("VelantraWifiLoginAndLogoffWith10kCachedExploreItems",
                                 VelantraWifiLoginAndLogoffWith10kCachedExploreItems, std::ref(world))
        ->UseRealTime();
    return benchfloor::runWithFloorRatios(
        argc, argv,
        {{"VelantraWifiLoginAndLogoff", "BareLibcurlExchanges"},
         {"VelantraWifiLoginAndLogoffWith10kCachedExploreItems", "VelantraWifiLoginAndLogoff"}});
}
