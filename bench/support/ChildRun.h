#pragma once

#include <string>
#include <vector>

namespace benchfloor {

// What one run of a whole program cost, as the kernel accounts for the finished child.
struct ChildRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system
    double peakRssMegabytes = 0;
    int exitStatus = -1;  // the exit code, or -1 when a signal ended it
};

// Starts `argv` (argv[0] a path) with its standard input, output and error on /dev/null and the
// environment of this process plus `environment` ("NAME=value" each), waits for it and returns
// what it cost. Throws std::runtime_error when it cannot be started.
ChildRun runChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

}  // namespace benchfloor
