#pragma once

#include <string>
#include <vector>

namespace benchfloor {

// A benchmark of the program and the benchmark of the bare exchanges it is measured against,
// by their function names.
struct FloorPair {
    std::string program;
    std::string bare;
};

// Runs the benchmarks the command line selects with the console reporter, then prints one line
// per pair whose two benchmarks both ran without error: their real time per iteration and the
// ratio program / bare. With repetitions, the median repetition of each counts. The main of a
// bench with a bare floor.
int runWithFloorRatios(int argc, char** argv, const std::vector<FloorPair>& pairs);

}  // namespace benchfloor
