#pragma once

namespace benchfloor {

// The process's resident size and the peak it reached, from /proc/self/status ("VmRSS",
// "VmHWM"), in MiB; -1 when the figure cannot be read.
double residentMiB();
double peakResidentMiB();

// Makes the peak resident size start again from the current one.
void resetPeakResident();

}  // namespace benchfloor
