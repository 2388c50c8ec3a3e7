// The start-up notice fetch with a person's notices already stored: NoticeManager asks the lab's
// own service for "message.push" and merges the N notices served onto the N stored in
// "notice.plist" (with N/10 ids in "deletenoticesid.plist"). Half of the served notices are stored
// already, a fifth of the other half were deleted, the rest are new. An iteration is one whole
// fetch: request, reply, merge and the rewrite of "notice.plist"; the files are put back to their
// N stored notices between iterations, outside the timing.
//
// Printed at the end: merge(3000) / merge(300), by CPU time of the program's thread (the lab serves
// on its own threads) and by real time, the median repetition of each. Linear growth gives 10x.

#include "Clock.h"
#include "NoticeManager.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "Settings.h"
#include "UserDefaults.h"

#include "DeploymentSettings.h"
#include "LabCA.h"
#include "MessagePushHandler.h"
#include "OwnServiceFake.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kSmall = 300;
constexpr int kLarge = 3000;

fnd::Value storedNotice(int id) {
    fnd::Value notice = fnd::Value::dictionary({{"id", std::to_string(id)},
                                                {"title", "公告第" + std::to_string(id) + "号"},
                                                {"content", "Velantra热点本周末在机场和车站增加覆盖，欢迎使用。"}});
    if (id % 3 == 0) notice.set("url", "http://127.0.0.1/notice/" + std::to_string(id));
    if (id % 2 == 0) notice.set("isread", "YES");
    return notice;
}

// The notices of one size: what is stored before each fetch and what the service serves.
struct NoticeSet {
    explicit NoticeSet(int n) : newNotices(n / 2 - n / 10) {
        fnd::Value::Array storedList;
        for (int id = 1; id <= n; ++id) storedList.push_back(storedNotice(id));
        stored = fnd::Value(std::move(storedList));
        fnd::Value::Array deletedIds;
        for (int id = n + 1; id <= n + n / 10; ++id) deletedIds.push_back(std::to_string(id));
        deleted = fnd::Value(std::move(deletedIds));
        nlohmann::json notices = nlohmann::json::array();
        for (int id = n / 2 + 1; id <= n / 2 + n; ++id) {
            nlohmann::json notice{{"id", std::to_string(id)},
                                  {"title", "公告第" + std::to_string(id) + "号"},
                                  {"content", "Velantra热点本周末在机场和车站增加覆盖，欢迎使用。"}};
            if (id % 3 == 0) notice["url"] = "http://127.0.0.1/notice/" + std::to_string(id);
            notices.push_back(std::move(notice));
        }
        served = notices.dump();
    }

    fnd::Value stored;
    fnd::Value deleted;
    std::string served;
    int newNotices;
};

// A container root under $TMPDIR and the lab's own service, with the program's notice fetcher.
class World {
public:
    World() {
        std::string pattern = (std::filesystem::temp_directory_path() / "notice-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        home_ = pattern;
        fnd::Paths::setHome(home_);
        fnd::UserDefaults::resetStandard();
        std::filesystem::create_directories(fnd::Paths::documents());

        lab::DeploymentSettings settings;
        settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
        ownService_.addSettings(settings);
        fnd::Settings::loadText(settings.text());
        net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        fnd::NotificationCenter::defaultCenter().addObserver(this, NoticeManager::kNewNoticeNotification, nullptr,
                                                             [this](const fnd::Notification&) { ++announced_; });
    }
    ~World() {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        manager_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const std::string& home() const { return home_; }

    void serve(const NoticeSet& notices) { push_.setNoticesJson(notices.served); }

    // Puts the stored notices and the deleted ids back as they were before a fetch.
    static bool store(const NoticeSet& notices) {
        return fnd::PropertyList::writeFile(NoticeManager::GetNoticeFileName(), notices.stored) &&
               fnd::PropertyList::writeFile(NoticeManager::deleteNoticesFile(), notices.deleted);
    }

    // One start-up fetch; false when it did not announce the new notices. The merge ends in the
    // same call as the last announcement, so the file is written when the count is reached.
    bool fetch(const NoticeSet& notices) {
        announced_ = 0;
        manager_ = std::make_unique<NoticeManager>();
        manager_->requestNotices();
        fnd::RunLoop& loop = fnd::RunLoop::main();
        for (int turns = 0; announced_ < notices.newNotices; ++turns) {
            if (turns > 1'000'000) return false;
            loop.runOnce(0.01);
        }
        return announced_ == notices.newNotices;
    }

private:
    std::string home_;
    lab::OwnServiceFake ownService_;
    lab::MessagePushHandler push_{ownService_};
    std::unique_ptr<NoticeManager> manager_;
    int announced_ = 0;
};

void NoticeMerge(benchmark::State& state, World& world, int n) {
    const NoticeSet notices(n);
    world.serve(notices);
    for (auto _ : state) {
        state.PauseTiming();
        const bool stored = World::store(notices);
        state.ResumeTiming();
        if (!stored) {
            state.SkipWithError("the stored notices could not be written");
            return;
        }
        if (!world.fetch(notices)) {
            state.SkipWithError("the fetch did not store the new notices");
            return;
        }
    }
    state.counters["notices"] = n;
}

// The console reporter, then the ratio of the large merge to the small one.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const auto iterations = static_cast<double>(run.iterations);
            Figures& figures = figures_[run.run_name.function_name];
            figures.cpu.push_back(run.cpu_accumulated_time / iterations);
            figures.real.push_back(run.real_accumulated_time / iterations);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto small = figures_.find(name(kSmall));
        const auto large = figures_.find(name(kLarge));
        if (small == figures_.end() || large == figures_.end()) return;
        const double smallCpu = median(small->second.cpu);
        const double largeCpu = median(large->second.cpu);
        const double smallReal = median(small->second.real);
        const double largeReal = median(large->second.real);
        char line[256];
        std::snprintf(line, sizeof line,
                      "merge(%d) / merge(%d): CPU %.1f ms / %.1f ms = %.2fx, real %.1f ms / %.1f ms = %.2fx\n",
                      kLarge, kSmall, largeCpu * 1e3, smallCpu * 1e3, largeCpu / smallCpu, largeReal * 1e3,
                      smallReal * 1e3, largeReal / smallReal);
        GetOutputStream() << line;
        GetOutputStream().flush();
    }

    static std::string name(int n) { return "NoticeMerge" + std::to_string(n); }

private:
    // Seconds per iteration of each repetition.
    struct Figures {
        std::vector<double> cpu;
        std::vector<double> real;
    };

    static double median(std::vector<double> figures) {
        std::sort(figures.begin(), figures.end());
        return figures[figures.size() / 2];
    }

    std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    World world;
    benchmark::AddCustomContext("container", world.home());
    for (const int n : {kSmall, 1000, kLarge})
        benchmark::RegisterBenchmark(GrowthReporter::name(n).c_str(), NoticeMerge, std::ref(world), n)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
