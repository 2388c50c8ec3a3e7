// Whole runs of the program, each timed from its start to its exit with its peak memory, beside
// the empty program linked to the same libraries (its floor):
// - StartToFirstScreen: a launch on a home that has run before, leaving as soon as its first screen
//   is drawn, and the empty program in turns with it, run for run: the line "in turns" gives their
//   median times, ratio and difference, and the counter cpu_over_empty_ms the difference of their
//   CPU times;
// - StartWith10kCachedExploreItems: the same with 10,000 Explore items cached, measured against
//   StartToFirstScreen;
// - LoginAndEveryTab: a launch against the lab that logs in at the hotspot, visits the four tabs,
//   logs off and leaves; its peak memory is measured against the empty program's.
// The end of the run prints each pair's time and memory side by side.
//
// The homes live under $TMPDIR; the scripts the runs follow are the .txt files beside this one.

#include "Bundle.h"
#include "PropertyList.h"

#include "ChildRun.h"
#include "ExploreItems.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kCachedItems = 10'000;

fs::path makeFolder(const char* name) {
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The user defaults of a home that an earlier version filled with `items` Explore items: they are
// in the settings file, as that version kept them.
void storeExploreItems(const fs::path& home, int items) {
    std::string identifier = fnd::Bundle::main().infoString("CFBundleIdentifier");
    if (identifier.empty()) identifier = "tivorowifi";
    const fs::path preferences = home / "Library" / "Preferences";
    fs::create_directories(preferences);
    fnd::PropertyList::WriteOptions options;
    options.format = fnd::PropertyList::Format::Binary;
    if (!fnd::PropertyList::writeFile((preferences / (identifier + ".plist")).string(), benchfloor::exploreCaches(items),
                                      options))
        throw std::runtime_error("the Explore items were not stored");
}

// The lab as a program of its own, stopped when its standard input closes.
class LabProcess {
public:
    explicit LabProcess(const fs::path& folder) : settings_(folder / "deployment.json") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        input_ = fds[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string documents = (folder / "home" / "Documents").string();
        std::vector<std::string> argv = {TIVORO_LAB_PROGRAM, "--settings-out", settings_.string(), "--documents",
                                         documents, "--exit-on-stdin-close"};
        std::vector<char*> arguments;
        for (std::string& argument : argv) arguments.push_back(argument.data());
        arguments.push_back(nullptr);
        const int failure = posix_spawn(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        if (failure != 0) throw std::runtime_error("the lab did not start");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(settings_) || fs::file_size(settings_) == 0) {
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the lab wrote no settings");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~LabProcess() {
        ::close(input_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    LabProcess(const LabProcess&) = delete;
    LabProcess& operator=(const LabProcess&) = delete;

    const fs::path& settings() const { return settings_; }

private:
    fs::path settings_;
    int input_ = -1;
    pid_t pid_ = 0;
};

// Runs `argv` once per iteration, reporting its wall time, and its CPU time and peak memory as
// counters. With a `floor`, that program runs in turns with it, once per iteration (their order
// alternates), and its wall and CPU time per run are the counters empty_ms and empty_cpu_ms, the
// difference of the CPU times cpu_over_empty_ms.
void runProgram(benchmark::State& state, const benchfloor::ChildRunner* runner, const std::vector<std::string>& argv,
                const std::vector<std::string>& floor) {
    double cpu = 0;
    double peak = 0;
    double floorWall = 0;
    double floorCpu = 0;
    bool floorFirst = false;
    const auto failed = [&](const benchfloor::ChildRun& run, const std::vector<std::string>& command) {
        if (run.exitStatus == 0) return false;
        state.SkipWithError(("exit status " + std::to_string(run.exitStatus) + " of " + command[0]).c_str());
        return true;
    };
    for (auto _ : state) {
        benchfloor::ChildRun bare;
        if (!floor.empty() && floorFirst) bare = runner->run(floor);
        const benchfloor::ChildRun run = runner->run(argv);
        if (!floor.empty() && !floorFirst) bare = runner->run(floor);
        if (failed(run, argv) || (!floor.empty() && failed(bare, floor))) return;
        floorFirst = !floorFirst;
        state.SetIterationTime(run.wallSeconds);
        cpu += run.cpuSeconds;
        peak += run.peakRssMegabytes;
        floorWall += bare.wallSeconds;
        floorCpu += bare.cpuSeconds;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / runs * 1e3;
    state.counters["peak_rss_mb"] = peak / runs;
    if (floor.empty()) return;
    state.counters["empty_ms"] = floorWall / runs * 1e3;
    state.counters["empty_cpu_ms"] = floorCpu / runs * 1e3;
    state.counters["cpu_over_empty_ms"] = (cpu - floorCpu) / runs * 1e3;
}

// The program on `home` running `script`, a first run on the home done (it shows the first-run
// guide, which the script leaves).
std::vector<std::string> programOn(const fs::path& home, const fs::path& script, const fs::path& settings = {}) {
    std::vector<std::string> argv = {TIVORO_PROGRAM, "--home", home.string(), "--script", script.string()};
    if (!settings.empty()) argv.insert(argv.end(), {"--deployment", settings.string()});
    return argv;
}

// The program on `home`, leaving as soon as its first screen is drawn.
std::vector<std::string> firstScreenOn(const fs::path& home) {
    return {TIVORO_PROGRAM, "--home", home.string(), "--first-screen"};
}

}  // namespace

int main(int argc, char** argv) {
    const benchfloor::ChildRunner runner;
    const fs::path folder = makeFolder("start-bench");
    const fs::path scripts = TIVORO_START_SCRIPTS;
    const fs::path plainHome = folder / "plain";
    const fs::path cachedHome = folder / "cached";
    storeExploreItems(cachedHome, kCachedItems);
    LabProcess lab(folder);
    const fs::path labHome = folder / "home";
    for (const fs::path& home : {plainHome, cachedHome, labHome}) {
        const benchfloor::ChildRun first = runner.run(programOn(home, scripts / "first-run-guide.txt"));
        if (first.exitStatus != 0) throw std::runtime_error("the first run on " + home.string() + " failed");
    }

    benchmark::AddCustomContext("homes", folder.string());
    const std::vector<std::string> empty = {TIVORO_EMPTY_PROGRAM};
    benchmark::RegisterBenchmark("EmptyProgram", runProgram, &runner, empty, std::vector<std::string>{})
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartToFirstScreen", runProgram, &runner, firstScreenOn(plainHome), empty)
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StartWith10kCachedExploreItems", runProgram, &runner, firstScreenOn(cachedHome),
                                 std::vector<std::string>{})
        ->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoginAndEveryTab", runProgram, &runner,
                                 programOn(labHome, scripts / "login-and-every-tab.txt", lab.settings()),
                                 std::vector<std::string>{})
        ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
    const int status = benchfloor::runWithFloorRatios(
        argc, argv,
        {{.program = "StartToFirstScreen", .bare = {}, .floorCounter = "empty_ms"},
         {"StartToFirstScreen", "EmptyProgram", {"peak_rss_mb"}},
         {"StartWith10kCachedExploreItems", "StartToFirstScreen", {"cpu_ms", "peak_rss_mb"}},
         {"LoginAndEveryTab", "EmptyProgram", {"peak_rss_mb"}}});
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
