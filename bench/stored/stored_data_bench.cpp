// What the person's stored data costs as it grows: saving the account list after one deletion, and
// opening the account list, the notices and the points history, each at 1,000 and at 10,000
// entries, the save and the points history at 100,000 as well. A cost that grows with the data in
// proportion stays within about 10x from one size to the next, ten times larger; the end of the run
// prints each larger / smaller ratio. The save's goal is at most 11x for both steps (the context
// lines say it). IndexAccountListTexts does the least any save of the list does: it walks the list
// the save gets and looks each text up in the index the writer finds equal texts with, and writes
// nothing; its ratios show how this machine's caches and memory alone grow the cost of that walk.
// Each size is run once before it is timed, so that setting the data up (the lab's first reply of a
// size, the heap growing to it) is not taken for what the road costs.
//
// The container root lives under $TMPDIR (the context line names its file system) and is removed
// when the bench ends, a failed run included. --wait_limit_seconds=S bounds how long a screen may
// take to show its data (30 by default); a road whose screen does not show it in time fails.
// --hold_points_history has the lab hold back every points history answer, so that the points
// history road fails however fast the lab is (a failed run's own check).

#include "AccountConfigUtil.h"
#include "CreditDetailViewController.h"
#include "EditAccountViewController.h"
#include "NoticeManager.h"
#include "NoticeViewController.h"

#include "Application.h"
#include "Clock.h"
#include "Driver.h"
#include "NavigationController.h"
#include "Paths.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "Settings.h"
#include "UserDefaults.h"
#include "Window.h"

#include "DeploymentSettings.h"
#include "LabCA.h"
#include "OwnServiceFake.h"
#include "PointsDetailHandler.h"

#include "UniqueIndex.h"

#include "FloorRatio.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr int kSmall = 1'000;
constexpr int kLarge = 10'000;
constexpr int kLargest = 100'000;
constexpr double kWarmUpSeconds = 0.1;
constexpr double kDefaultWaitLimitSeconds = 30;
constexpr std::string_view kWaitLimitFlag = "--wait_limit_seconds=";
constexpr std::string_view kHoldPointsHistoryFlag = "--hold_points_history";

fnd::Value::Array accounts(int count) {
    fnd::Value::Array list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.push_back(fnd::Value::dictionary({{"CFG_UserName", std::to_string(13300000000LL + i)},
                                               {"CFG_City", "bj"},
                                               {"CFG_Password", "pw" + std::to_string(i * 7919 % 100000)},
                                               {"CFG_LEFTTIME", 3600 + i}}));
    }
    return list;
}

fnd::Value::Array notices(int count) {
    fnd::Value::Array list;
    list.reserve(count);
    for (int i = count; i > 0; --i) {
        list.push_back(fnd::Value::dictionary({{"id", std::to_string(i)},
                                               {"title", "\xe5\x85\xac\xe5\x91\x8a " + std::to_string(i)},
                                               {"content", "\xe7\xb3\xbb\xe7\xbb\x9f\xe7\xbb\xb4\xe6\x8a\xa4\xe9\x80\x9a\xe7\x9f\xa5"},
                                               {"url", "http://service.example/notice?id=" + std::to_string(i)},
                                               {"isread", i % 2 == 0}}));
    }
    return list;
}

std::vector<lab::PointsDetailHandler::Entry> ledger(int count) {
    std::vector<lab::PointsDetailHandler::Entry> entries;
    entries.reserve(count);
    for (int i = 1; i <= count; ++i) entries.push_back({i, "\xe7\xad\xbe\xe5\x88\xb0", "2023-11-14", 1 + i % 2, 5});
    return entries;
}

// A container root under $TMPDIR, the own service with a points history, and a key window. Made
// and destroyed by main: its screens go before the objects they reach at their end (the
// notification centre), and its folder goes whatever way the run ends.
class World {
public:
    explicit World(double waitLimitSeconds) : folder_("stored-bench"), history_(ownService_), waitLimit_(waitLimitSeconds) {
        fnd::Paths::setHome(folder_.path());
        fnd::UserDefaults::resetStandard();
        fnd::RunLoop::main();

        lab::DeploymentSettings settings;
        settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
        ownService_.addSettings(settings);
        const std::string overlay = folder_.path() + "/lab-settings.json";
        std::ofstream(overlay) << settings.text();
        fnd::Settings::load(std::string(TIVORO_BUNDLE_DIR) + "/deployment.json");
        fnd::Settings::overlay(overlay);

        window_ = ui::Window::make();
        window_->makeKeyAndVisible();
    }
    ~World() {
        window_->setRootViewController(nullptr);
        driver_.settle();
        window_.reset();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const std::string& home() const { return folder_.path(); }
    lab::PointsDetailHandler& history() { return history_; }
    // The lab holds back every points history answer from now on (until it stops).
    void holdPointsHistory() { holdPointsHistory_ = true; }
    // The next points history request is answered, or held back after holdPointsHistory().
    void preparePointsHistoryAnswer() {
        if (holdPointsHistory_) ownService_.holdNext(lab::PointsDetailHandler::kOperation);
    }

    // Pushes `screen` over a plain root screen, serves what its loading started until `ready`
    // holds, then takes it down again, shown or not. False when it never got ready.
    bool open(const std::shared_ptr<ui::ViewController>& screen, const std::function<bool()>& ready) {
        auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_->setRootViewController(navigation);
        navigation->pushViewController(screen, false);
        driver_.settle();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitLimit_);
        bool shown = ready();
        while (!shown && std::chrono::steady_clock::now() < end) {
            fnd::RunLoop::main().runOnce(0.01);
            shown = ready();
        }
        window_->setRootViewController(nullptr);
        driver_.settle();
        return shown;
    }

private:
    benchfloor::TemporaryFolder folder_;
    lab::OwnServiceFake ownService_;
    lab::PointsDetailHandler history_;
    double waitLimit_;
    bool holdPointsHistory_ = false;
    ui::WindowPtr window_;
    ui::Driver driver_;
};

World* theWorld = nullptr;

World& world() { return *theWorld; }

// What the save roads save: the list without its middle account.
fnd::Value::Array afterOneDeletion(fnd::Value::Array list) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2));
    return list;
}

void saveAccountList(benchmark::State& state, int count) {
    const fnd::Value::Array list = accounts(count);
    if (!AccountConfigUtil::SaveAccountList(list)) {
        state.SkipWithError("the account list was not written");
        return;
    }
    const fnd::Value::Array shorter = afterOneDeletion(list);
    for (auto _ : state) {
        if (!AccountConfigUtil::SaveAccountList(shorter)) {
            state.SkipWithError("the account list was not written");
            return;
        }
    }
    state.counters["accounts"] = count;
}

void indexAccountListTexts(benchmark::State& state, int count) {
    const fnd::Value::Array list = afterOneDeletion(accounts(count));
    for (auto _ : state) {
        fnd::UniqueIndex index;
        std::vector<std::string_view> texts;
        const auto find = [&](std::string_view text) {
            const std::size_t next = texts.size();
            const auto found = index.findOrAdd(std::hash<std::string_view>{}(text), next,
                                               [&](fnd::UniqueIndex::Item other) { return texts[other] == text; });
            if (found == next) texts.push_back(text);
        };
        for (const fnd::Value& account : list) {
            for (const auto& [key, value] : account.dictionaryItems()) {
                find(key);
                if (value.isString()) find(value.string());
            }
        }
        benchmark::DoNotOptimize(texts.data());
    }
}

void openAccountList(benchmark::State& state, int count) {
    if (!AccountConfigUtil::SaveAccountList(accounts(count))) {
        state.SkipWithError("the account list was not written");
        return;
    }
    for (auto _ : state) {
        auto screen = std::make_shared<EditAccountViewController>();
        if (!world().open(screen, [&] { return screen->tableView().numberOfRowsInSection(0) > 0; })) {
            state.SkipWithError("the account list did not show");
            return;
        }
    }
}

void openNotices(benchmark::State& state, int count) {
    if (!fnd::PropertyList::writeFile(NoticeManager::GetNoticeFileName(), fnd::Value(notices(count)))) {
        state.SkipWithError("the notices were not written");
        return;
    }
    for (auto _ : state) {
        auto screen = std::make_shared<NoticeViewController>();
        if (!world().open(screen, [&] { return screen->noticeArray().size() == static_cast<std::size_t>(count); })) {
            state.SkipWithError("the notices did not show");
            return;
        }
    }
}

void openPointsHistory(benchmark::State& state, int count) {
    world().history().setEntries(ledger(count));
    world().history().setPoints(count * 5);
    for (auto _ : state) {
        world().preparePointsHistoryAnswer();
        auto screen = std::make_shared<CreditDetailViewController>();
        screen->setUserId("13301234567");
        if (!world().open(screen, [&] { return !screen->headerText().empty(); })) {
            state.SkipWithError("the points history did not show");
            return;
        }
    }
}

// The wait limit the command line gives (its flag taken out of it), else the default.
double takeWaitLimit(std::vector<char*>& arguments) {
    double limit = kDefaultWaitLimitSeconds;
    std::erase_if(arguments, [&](const char* argument) {
        const std::string_view text(argument);
        if (!text.starts_with(kWaitLimitFlag)) return false;
        limit = std::atof(argument + kWaitLimitFlag.size());
        return true;
    });
    return limit;
}

// Whether the command line gives `flag` (taken out of it).
bool takeFlag(std::vector<char*>& arguments, std::string_view flag) {
    return std::erase_if(arguments, [&](const char* argument) { return std::string_view(argument) == flag; }) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    const double waitLimit = takeWaitLimit(arguments);
    const bool holdPointsHistory = takeFlag(arguments, kHoldPointsHistoryFlag);
    try {
        World made(waitLimit);
        theWorld = &made;
        if (holdPointsHistory) made.holdPointsHistory();
        benchmark::AddCustomContext("container", made.home());
        benchmark::AddCustomContext("goal", "SaveAccountList 10k / 1k and 100k / 10k at most 11x each");
        const struct {
            const char* name;
            void (*run)(benchmark::State&, int);
            std::vector<std::pair<const char*, int>> sizes;
        } roads[] = {
            {"SaveAccountList", saveAccountList, {{"1k", kSmall}, {"10k", kLarge}, {"100k", kLargest}}},
            {"IndexAccountListTexts", indexAccountListTexts, {{"1k", kSmall}, {"10k", kLarge}, {"100k", kLargest}}},
            {"OpenAccountList", openAccountList, {{"1k", kSmall}, {"10k", kLarge}}},
            {"OpenNotices", openNotices, {{"1k", kSmall}, {"10k", kLarge}}},
            {"OpenPointsHistory", openPointsHistory, {{"1k", kSmall}, {"10k", kLarge}, {"100k", kLargest}}},
        };
        std::vector<benchfloor::FloorPair> pairs;
        for (const auto& road : roads) {
            std::string smaller;
            for (const auto& [suffix, size] : road.sizes) {
                const std::string name = road.name + std::string(suffix);
                benchmark::RegisterBenchmark(name.c_str(), road.run, size)
                    ->UseRealTime()
                    ->MinWarmUpTime(kWarmUpSeconds)
                    ->Unit(benchmark::kMillisecond);
                if (!smaller.empty()) pairs.push_back({name, smaller});
                smaller = name;
            }
        }
        const int status = benchfloor::runWithFloorRatios(static_cast<int>(arguments.size()), arguments.data(), pairs);
        theWorld = nullptr;
        return status;
    } catch (const std::exception& failure) {
        std::cerr << "stored_data_bench: " << failure.what() << "\n";
        return 1;
    }
}
