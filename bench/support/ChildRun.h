#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace benchfloor {

// What one run of a whole program cost, as the kernel accounts for the finished child.
struct ChildRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system
    double peakRssMegabytes = 0;
    int exitStatus = -1;  // the exit code, or -1 when a signal ended it
};

// Runs whole programs for a bench from a small process of its own. The kernel counts in a child's
// peak memory the memory of the process it was started from (up to its exec), so the bench's own
// memory would be counted into each program's figure: the runner forks that process when it is
// made, before the bench has grown, and starts every program from it. Make it first in main.
class ChildRunner {
public:
    ChildRunner();
    // Stops the small process.
    ~ChildRunner();
    ChildRunner(const ChildRunner&) = delete;
    ChildRunner& operator=(const ChildRunner&) = delete;

    // Starts `argv` (argv[0] a path) with standard input, output and error on /dev/null, waits for
    // it and returns what it cost. Throws std::runtime_error when it cannot be started.
    ChildRun run(const std::vector<std::string>& argv) const;

private:
    int requests_ = -1;
    int replies_ = -1;
    pid_t runner_ = -1;
};

}  // namespace benchfloor
