// The main of core_bench: the benchmarks run over a fresh, empty container root under $TMPDIR, so
// that what they read is the bundle's and nothing is written into the person's own; the root is
// removed when the bench ends.

#include "Paths.h"

#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    try {
        const benchfloor::TemporaryFolder home("core-bench");
        fnd::Paths::setHome(home.path());
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "core_bench: " << failure.what() << "\n";
        return 1;
    }
}
