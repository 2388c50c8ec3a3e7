/*
 * Times the roaming manager's set-up and its SSID check as manual-time benchmark rows, one per
 * book size. Each run selects a book with use() and puts the device on a Wi-Fi network through
 * SSID and reachability overrides, which are cleared at the end. The manager lives in an inner
 * block, so it is destroyed before the overrides go. Set-up rows time from initialObjects() until
 * the main loop, served in kServeWait slices, lets the manager recognise the last partner's SSID.
 * Check rows time single currentSSIDisRoaming() calls.
 */
#include "RoamingManagerRows.h"

#include "BenchPhoneBooks.h"
#include "StallWatch.h"

#include "CaptiveNetwork.h"
#include "Reachability.h"
#include "RoamingManager.h"
#include "RunLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds passed to each runOnce between SSID checks.
constexpr double kServeWait = 0.05;

// A double, so calls under a millisecond still register.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The device on Wi-Fi at `ssid`.
void joinNetwork(const std::string& ssid) {
    net::CaptiveNetwork::shared().setSSIDOverride(ssid);
    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
}

// Clears both overrides, so the next benchmark starts off any network.
void leaveNetwork() {
    net::CaptiveNetwork::shared().clearSSIDOverride();
    net::Reachability::setStatusOverride(std::nullopt);
}

// Sets `roaming` up and serves the main loop until it knows the current SSID, the book's last
// partner. The figures of the set-up go into the longest ones kept.
void setUpUntilKnown(RoamingManager& roaming, double& longestStall, double& longestCall, double* seconds = nullptr) {
    // Started before initialObjects(), so a stall caused by the call itself is counted too.
    StallWatch watch;
    const Clock::time_point start = Clock::now();
    roaming.initialObjects();
    // Only the call itself; `seconds` below also covers the waiting loop.
    longestCall = std::max(longestCall, millisecondsSince(start));
    while (!roaming.currentSSIDisRoaming()) fnd::RunLoop::main().runOnce(kServeWait);
    // Converted to seconds for SetIterationTime.
    if (seconds != nullptr) *seconds = millisecondsSince(start) / 1000;
    // Read after the wait, so gaps while the loop was served count as well; longest() also notes
    // the gap since the timer last fired.
    longestStall = std::max(longestStall, watch.longest());
}

void roamingSetUp(benchmark::State& state, const BenchPhoneBooks* books, int partners, bool bookChanged) {
    books->use(partners);
    const std::string book = books->path(partners);
    // The after-launch variant reads the list once beforehand, leaving it cached. The after-change
    // variant instead touches the book each iteration, so its cache is stale.
    if (!bookChanged && !leaveListInCache(book)) {
        state.SkipWithError("the SSID list was not read");
        return;
    }
    // partners - 1 (99,999 or 999,999) is never a multiple of 1000, so the SSID is a plain name
    // such as "Partner-0099999", the book's last row.
    joinNetwork(partnerSSID(partners - 1));
    double longestStall = 0;
    double longestCall = 0;
    {
        // One manager across iterations: each iteration runs initialObjects() on it again.
        RoamingManager roaming;
        for (auto _ : state) {
            if (bookChanged) touch(book);
            double seconds = 0;
            setUpUntilKnown(roaming, longestStall, longestCall, &seconds);
            state.SetIterationTime(seconds);
        }
    }
    leaveNetwork();
    // These counters hold the worst value over all iterations, not a mean.
    state.counters["stall_ms"] = longestStall;
    state.counters["setup_call_ms"] = longestCall;
    state.counters["partners"] = partners;
}

void ssidCheck(benchmark::State& state, const BenchPhoneBooks* books, int partners, bool newSSIDEachTime) {
    books->use(partners);
    joinNetwork(partnerSSID(partners - 1));
    double longestStall = 0;
    double unused = 0;
    {
        RoamingManager roaming;
        // Set-up comes first, so the timed checks find a manager that already has its list. Its
        // figures go to a throwaway.
        setUpUntilKnown(roaming, unused, unused);
        // Two names, so alternating them makes every check see a changed SSID.
        const std::string elsewhere[2] = {"Elsewhere-1", "Elsewhere-2"};
        int turn = 0;
        joinNetwork(elsewhere[0]);
        // The first check of the SSID is the new SSID's row.
        benchmark::DoNotOptimize(roaming.currentSSIDisRoaming());
        for (auto _ : state) {
            // ++turn % 2 gives 1, 0, 1, ..., so the SSID goes Elsewhere-2, Elsewhere-1, ...,
            // starting with a change away from Elsewhere-1.
            if (newSSIDEachTime) joinNetwork(elsewhere[++turn % 2]);
            const Clock::time_point start = Clock::now();
            const bool roamingSSID = roaming.currentSSIDisRoaming();
            const double milliseconds = millisecondsSince(start);
            benchmark::DoNotOptimize(roamingSSID);
            // No partner has either Elsewhere SSID, so true is a wrong match and ends the row.
            if (roamingSSID) {
                state.SkipWithError("an SSID no partner has counts as a partner's");
                break;
            }
            // Only the call is timed, not the network switch before it.
            state.SetIterationTime(milliseconds / 1000);
            longestStall = std::max(longestStall, milliseconds);
        }
    }
    leaveNetwork();
    state.counters["stall_ms"] = longestStall;
    state.counters["partners"] = partners;
}

}  // namespace

void registerRoamingManagerRows(const BenchPhoneBooks& books, std::vector<benchfloor::FloorPair>& pairs) {
    // Each row pairs a function with its bool: bookChanged for the set-up, newSSIDEachTime for the
    // check.
    const struct {
        const char* name;
        void (*run)(benchmark::State&, const BenchPhoneBooks*, int, bool);
        bool variant;
    } rows[] = {{"RoamingSetUpAfterLaunch", roamingSetUp, false},
                {"RoamingSetUpAfterChange", roamingSetUp, true},
                {"SSIDCheckRepeated", ssidCheck, false},
                {"SSIDCheckNewSSID", ssidCheck, true}};
    for (const auto& row : rows) {
        for (const auto& [size, partners] : {std::pair{"100k", kPartners}, std::pair{"1M", kManyPartners}}) {
            // The benchmark keeps &books, so `books` must outlive the benchmark run. Names come
            // out as, for example, "SSIDCheckNewSSID100k" and "SSIDCheckNewSSID1M".
            benchmark::RegisterBenchmark((row.name + std::string(size)).c_str(), row.run, &books, partners, row.variant)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        // The 1M row is the program and the 100k row is its floor.
        pairs.push_back({row.name + std::string("1M"), row.name + std::string("100k")});
    }
}
