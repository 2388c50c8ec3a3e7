// SSID lookups in the phone book. In a book of 100,000 partners: by exact SSID (found in the exact
// pass), by a pattern row (the exact pass fails, then the patterns are tried in ascending order)
// and by an unknown SSID; every lookup checks the file for a change, resolves the SSID over the
// kept SSID index and reads the matching row. SSIDIndexRead is what each lookup cost while the
// list was read per query.
//
// The first lookup, which builds the SSID index, in books of 100,000 and of 1,000,000 partners:
// - after a launch: in a program just started (this one, run again by the bench with
//   kFirstLookupFlag), whose home holds the SSID list in its cache, as the launch before left it;
//   the program times its first lookup and writes the figures to a file for the bench;
// - after the book changed: in this program, the book's times moved, so the list is read from the
//   book.
// The end of the run prints each 1M / 100k ratio: a build in time proportional to the book stays
// within about 10x.
//
// PhoneBookCheck100k / 1M: the look the roaming set-up takes at the book before it uses it (on the
// main thread), which must find the sound book usable; it reads the schema and a first row, so its
// time does not grow with the book. `stall_ms` is the longest the calling (main) thread went without serving its
// run loop during the lookup, as a 2 ms repeating timer on it sees: the build runs as a task of the
// worker pool.
//
// The roaming manager's set-up and its SSID check in the same books are rows of their own
// (RoamingManagerRows.h), with their ratios.
//
// The books and the container roots (where the SSID cache goes) live in one folder under $TMPDIR,
// removed when the bench ends.

#include "BenchPhoneBooks.h"
#include "RoamingManagerRows.h"
#include "StallWatch.h"

#include "BRQPhoneBookCheck.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQPhoneBookSsidIndex.h"
#include "BriscaResultCode.h"

#include "Bundle.h"
#include "Paths.h"
#include "RunLoop.h"
#include "Settings.h"

#include "ChildRun.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The command line of a first lookup in a program of its own: the flag, the home, the book and the
// file the figures go to.
constexpr const char* kFirstLookupFlag = "--first-lookup-in-this-program";

// The SSID of the row a lookup finds (one with blocks to decipher), in another letter case.
std::string foundSSID(int partners) {
    std::string ssid = partnerSSID(partners / 2 + 1);
    for (char& c : ssid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ssid;
}

BenchPhoneBooks* phoneBooks = nullptr;

void lookUp(benchmark::State& state, const std::string& ssid) {
    BRQPhoneBookDbRecord record;
    if (BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", ssid) != BriscaResultCode::Success)
        state.SkipWithError(("the lookup of " + ssid + " failed").c_str());
    benchmark::DoNotOptimize(record);
}

void ExactSSIDLookup(benchmark::State& state) {
    phoneBooks->use(kPartners);
    const std::string ssid = foundSSID(kPartners);
    for (auto _ : state) lookUp(state, ssid);
}

void PatternSSIDLookup(benchmark::State& state) {
    phoneBooks->use(kPartners);
    const std::string ssid = "metro50000-42-zone";  // only the pattern "Metro50000-[0-9]+-Zone" matches
    for (auto _ : state) lookUp(state, ssid);
}

void UnknownSSIDLookup(benchmark::State& state) {
    phoneBooks->use(kPartners);
    for (auto _ : state) {
        BRQPhoneBookDbRecord record;
        benchmark::DoNotOptimize(BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", "Nowhere-Net"));
    }
}

void SSIDIndexRead(benchmark::State& state) {
    phoneBooks->use(kPartners);
    for (auto _ : state) {
        std::vector<std::string> values;
        if (BRQPhoneBookDbManager::sharedInstance().getAllValues(&values, "SSID") != BriscaResultCode::Success) {
            state.SkipWithError("reading the SSID list failed");
            break;
        }
        benchmark::DoNotOptimize(BRQPhoneBookSsidIndex(std::move(values)).resolve("metro50000-42-zone"));
    }
}

void phoneBookCheck(benchmark::State& state, int partners) {
    const std::string book = phoneBooks->path(partners);
    for (auto _ : state) {
        const BRQPhoneBookCheck check = BRQPhoneBookDbManager::check(book);
        if (check.verdict != BRQPhoneBookCheck::Verdict::Usable) {
            state.SkipWithError(("the sound book was not taken: " + check.cause).c_str());
            break;
        }
    }
    state.counters["partners"] = partners;
}

// What a first lookup cost: its time and the longest stall of the calling thread's loop in it.
struct FirstLookup {
    double seconds = 0;
    double stallMilliseconds = 0;
    bool found = false;
};

FirstLookup timeFirstLookup(int partners) {
    StallWatch watch;
    BRQPhoneBookDbRecord record;
    const auto start = std::chrono::steady_clock::now();
    const int result = BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", foundSSID(partners));
    FirstLookup lookup;
    lookup.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lookup.stallMilliseconds = watch.longest();
    lookup.found = result == BriscaResultCode::Success;
    return lookup;
}

void report(benchmark::State& state, int partners, double longestStall) {
    state.counters["stall_ms"] = longestStall;
    state.counters["partners"] = partners;
}

void firstLookupAfterLaunch(benchmark::State& state, int partners, const benchfloor::ChildRunner& runner,
                            const std::string& self) {
    const std::string book = phoneBooks->path(partners);
    phoneBooks->use(partners);
    if (!leaveListInCache(book)) {
        state.SkipWithError("the SSID list was not read");
        return;
    }
    // Each run writes its figures afresh: a run that writes none finds no figures of the run before.
    const std::string figures = phoneBooks->folder() + "/first-lookup.txt";
    double longestStall = 0;
    bool failed = false;
    for (auto _ : state) {
        std::remove(figures.c_str());
        const benchfloor::ChildRun run = runner.run({self, kFirstLookupFlag, phoneBooks->home(partners), book, figures});
        FirstLookup lookup;
        std::ifstream(figures) >> lookup.seconds >> lookup.stallMilliseconds;
        if (run.exitStatus != 0 || lookup.seconds <= 0) {
            state.SkipWithError("the first lookup of a new program failed");
            failed = true;
            break;
        }
        state.SetIterationTime(lookup.seconds);
        longestStall = std::max(longestStall, lookup.stallMilliseconds);
    }
    std::remove(figures.c_str());
    if (!failed) report(state, partners, longestStall);
}

void firstLookupAfterChange(benchmark::State& state, int partners) {
    phoneBooks->use(partners);
    const std::string book = phoneBooks->path(partners);
    double longestStall = 0;
    for (auto _ : state) {
        touch(book);
        const FirstLookup lookup = timeFirstLookup(partners);
        if (!lookup.found) {
            state.SkipWithError("the first lookup failed");
            return;
        }
        state.SetIterationTime(lookup.seconds);
        longestStall = std::max(longestStall, lookup.stallMilliseconds);
    }
    report(state, partners, longestStall);
}

// The program run again for a first lookup after a launch: writes its time in seconds and the
// longest stall in milliseconds to `figures`.
int firstLookupInThisProgram(const std::string& home, const std::string& book, const std::string& figures) {
    fnd::RunLoop::main();
    fnd::Paths::setHome(home);
    fnd::Settings::load(fnd::Bundle::main().path() + "/deployment.json");
    BRQPhoneBookDbManager::sharedInstance().initWithDbPath(book);
    const int partners = book.find(std::to_string(kManyPartners)) != std::string::npos ? kManyPartners : kPartners;
    const FirstLookup lookup = timeFirstLookup(partners);
    if (!lookup.found) return 1;
    std::ofstream out(figures);
    out << lookup.seconds << " " << lookup.stallMilliseconds << "\n";
    out.close();
    if (!out) {
        std::cerr << "phonebook_lookup_bench: the figures were not written to " << figures << "\n";
        return 1;
    }
    return 0;
}

// This program's own path, to run it again.
std::string thisProgram() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) throw std::runtime_error("cannot find this program's path");
    path.resize(static_cast<std::size_t>(length));
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == kFirstLookupFlag) return firstLookupInThisProgram(argv[2], argv[3], argv[4]);
    try {
        // Before the bench grows: the programs it runs start from a small process.
        const benchfloor::ChildRunner runner;
        const std::string self = thisProgram();
        fnd::RunLoop::main();
        BenchPhoneBooks books;
        phoneBooks = &books;
        const struct {
            const char* name;
            void (*run)(benchmark::State&);
        } lookups[] = {{"ExactSSIDLookup", ExactSSIDLookup},
                       {"PatternSSIDLookup", PatternSSIDLookup},
                       {"UnknownSSIDLookup", UnknownSSIDLookup},
                       {"SSIDIndexRead", SSIDIndexRead}};
        for (const auto& lookup : lookups) benchmark::RegisterBenchmark(lookup.name, lookup.run)->Unit(benchmark::kMillisecond);
        std::vector<benchfloor::FloorPair> pairs;
        for (const auto& [name, partners] : {std::pair{"100k", kPartners}, std::pair{"1M", kManyPartners}}) {
            benchmark::RegisterBenchmark(("FirstLookupAfterLaunch" + std::string(name)).c_str(), firstLookupAfterLaunch,
                                         partners, std::cref(runner), self)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("FirstLookupAfterChange" + std::string(name)).c_str(), firstLookupAfterChange,
                                         partners)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        for (const auto& [name, partners] : {std::pair{"100k", kPartners}, std::pair{"1M", kManyPartners}}) {
            benchmark::RegisterBenchmark(("PhoneBookCheck" + std::string(name)).c_str(), phoneBookCheck, partners)
                ->Unit(benchmark::kMillisecond);
        }
        for (const char* road : {"FirstLookupAfterLaunch", "FirstLookupAfterChange", "PhoneBookCheck"})
            pairs.push_back({std::string(road) + "1M", std::string(road) + "100k"});
        registerRoamingManagerRows(books, pairs);
        const int status = benchfloor::runWithFloorRatios(argc, argv, pairs);
        phoneBooks = nullptr;
        return status;
    } catch (const std::exception& failure) {
        std::cerr << "roaming_bench: " << failure.what() << "\n";
        return 1;
    }
}
