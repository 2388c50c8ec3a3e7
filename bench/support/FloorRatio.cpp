#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>

namespace benchfloor {

namespace {

// The console reporter, keeping each function's real seconds per iteration for the ratios.
class FloorRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit FloorRatioReporter(const std::vector<FloorPair>& pairs) : pairs_(pairs) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                           static_cast<double>(run.iterations));
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        for (const FloorPair& pair : pairs_) {
            const double program = median(pair.program);
            const double bare = median(pair.bare);
            if (program <= 0 || bare <= 0) continue;
            char line[512];
            std::snprintf(line, sizeof line, "%s / %s: %.3f ms / %.3f ms per iteration = %.2fx\n",
                          pair.program.c_str(), pair.bare.c_str(), program * 1e3, bare * 1e3, program / bare);
            out << line;
        }
        out.flush();
    }

private:
    // The median of a function's figures; 0 when it has none.
    double median(const std::string& function) {
        auto found = seconds_.find(function);
        if (found == seconds_.end() || found->second.empty()) return 0;
        std::vector<double>& figures = found->second;
        std::sort(figures.begin(), figures.end());
        return figures[figures.size() / 2];
    }

    std::vector<FloorPair> pairs_;
    std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace

int runWithFloorRatios(int argc, char** argv, const std::vector<FloorPair>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FloorRatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchfloor
