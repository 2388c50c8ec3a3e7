#pragma once

#include <string>
#include <vector>

namespace benchfloor {

// A benchmark of the program and the benchmark of the floor it is measured against (the bare
// exchanges, an empty program, the same work on a smaller input), by their function names.
struct FloorPair {
    std::string program;
    std::string bare;
    // Counters both set (peak memory, say), compared as the time is.
    std::vector<std::string> counters = {};
    // When set, the floor is timed by the program's own benchmark in turns with the program,
    // iteration by iteration, and kept in this counter (milliseconds per iteration); `bare` is
    // then unused. Both sides see the machine in the same moods, and the ratio is the median of
    // the repetitions' own ratios.
    std::string floorCounter = {};
};

// Runs the benchmarks the command line selects with the console reporter, then prints one line
// per pair whose two benchmarks both ran without error: their real time per iteration, the ratio
// program / bare and the difference; then a line for each of the pair's counters. With
// repetitions, the median repetition of each counts, and the repetitions of all the benchmarks run
// interleaved in a random order unless the command line turns that off. Returns 1 when a benchmark
// reported an error (or the command line holds an unknown flag), else 0. The main of a bench with a
// floor.
int runWithFloorRatios(int argc, char** argv, const std::vector<FloorPair>& pairs);

}  // namespace benchfloor
