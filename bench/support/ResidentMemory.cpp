#include "ResidentMemory.h"

#include <fstream>
#include <string>

namespace benchfloor {

namespace {

// A kB figure of /proc/self/status, in MiB.
double statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
    }
    return -1;
}

}  // namespace

double residentMiB() { return statusMiB("VmRSS"); }

double peakResidentMiB() { return statusMiB("VmHWM"); }

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace benchfloor
