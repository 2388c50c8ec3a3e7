#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace benchfloor {

namespace {

// The console reporter, keeping each function's real seconds per iteration for the ratios.
class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit FloorRatioReporter(const std::vector<FloorPair>& pairs) : pairs_(pairs) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            failed_ = failed_ || run.error_occurred;
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const std::string& function = run.run_name.function_name;
            figures_[{function, kTime}].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            for (const auto& [name, counter] : run.counters) figures_[{function, name}].push_back(counter.value);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        for (const FloorPair& pair : pairs_) {
            if (!pair.floorCounter.empty()) {
                printTimedInTurns(out, pair);
                continue;
            }
            const double program = median(pair.program, kTime);
            const double bare = median(pair.bare, kTime);
            if (program <= 0 || bare <= 0) continue;
            char line[512];
            std::snprintf(line, sizeof line, "%s / %s: %.3f ms / %.3f ms per iteration = %.2fx (%+.3f ms)\n",
                          pair.program.c_str(), pair.bare.c_str(), program * 1e3, bare * 1e3, program / bare,
                          (program - bare) * 1e3);
            out << line;
            for (const std::string& counter : pair.counters) {
                const double programFigure = median(pair.program, counter);
                const double bareFigure = median(pair.bare, counter);
                if (programFigure <= 0 || bareFigure <= 0) continue;
                std::snprintf(line, sizeof line, "%s / %s, %s: %.3f / %.3f = %.2fx (%+.3f)\n", pair.program.c_str(),
                              pair.bare.c_str(), counter.c_str(), programFigure, bareFigure, programFigure / bareFigure,
                              programFigure - bareFigure);
                out << line;
            }
        }
        out.flush();
    }

    // Whether a benchmark reported an error.
    bool failed() const { return failed_; }

private:
    // The line of a program whose floor was timed in turns with it (FloorPair::floorCounter).
    void printTimedInTurns(std::ostream& out, const FloorPair& pair) {
        const auto times = figures_.find({pair.program, kTime});
        const auto floors = figures_.find({pair.program, pair.floorCounter});
        if (times == figures_.end() || floors == figures_.end() || times->second.size() != floors->second.size())
            return;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < times->second.size(); ++i) {
            if (floors->second[i] > 0) ratios.push_back(times->second[i] * 1e3 / floors->second[i]);
        }
        if (ratios.empty()) return;
        const double program = median(pair.program, kTime) * 1e3;
        const double floor = median(pair.program, pair.floorCounter);
        std::sort(ratios.begin(), ratios.end());
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s / its floor timed in turns (%s): %.3f ms / %.3f ms per iteration = %.2fx (%+.3f ms)\n",
                      pair.program.c_str(), pair.floorCounter.c_str(), program, floor, ratios[ratios.size() / 2],
                      program - floor);
        out << line;
    }

    // The median of a function's figures of one kind (kTime or a counter); 0 when it has none.
    double median(const std::string& function, const std::string& kind) {
        auto found = figures_.find({function, kind});
        if (found == figures_.end() || found->second.empty()) return 0;
        // A copy: the figures stay in the order of the repetitions.
        std::vector<double> figures = found->second;
        std::sort(figures.begin(), figures.end());
        return figures[figures.size() / 2];
    }

    // The real seconds per iteration, under the figures' kinds beside the counters' names.
    static inline const std::string kTime = "real time";

    std::vector<FloorPair> pairs_;
    bool failed_ = false;
    // By function and kind.
    std::map<std::pair<std::string, std::string>, std::vector<double>> figures_;
};

}  // namespace

int runWithFloorRatios(int argc, char** argv, const std::vector<FloorPair>& pairs) {
    // Repetitions of different benchmarks run in a random order among each other, so that a pair's
    // two sides see the machine in the same moods rather than one after the other; a flag on the
    // command line comes later and decides.
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleaving.data());
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    FloorRatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

}  // namespace benchfloor
