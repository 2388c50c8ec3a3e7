#pragma once

#include "FloorRatio.h"

#include <vector>

class BenchPhoneBooks;

// Registers the roaming manager's rows, in books of 100,000 and of 1,000,000 partners, and adds
// each 1M / 100k pair to `pairs`:
// - RoamingSetUpAfterLaunch / RoamingSetUpAfterChange: the set-up the connection screen runs once
//   its first screen is drawn (initialObjects), timed until the manager knows the device's partner
//   SSID (the book's last one in its order), its SSID list from the cache as the launch before left
//   it, or from the book after it changed. `stall_ms` is the longest the main thread's loop went
//   unserved meanwhile; `setup_call_ms` the longest initialObjects() itself took.
// - SSIDCheckRepeated / SSIDCheckNewSSID: one currentSSIDisRoaming() on the main thread, the
//   device on an SSID no partner has (every pattern is tried), the same SSID each time (as the
//   connection screen's one-second watch asks) or another one each time (a change of network).
//   `stall_ms` is the longest call.
void registerRoamingManagerRows(const BenchPhoneBooks& books, std::vector<benchfloor::FloorPair>& pairs);
