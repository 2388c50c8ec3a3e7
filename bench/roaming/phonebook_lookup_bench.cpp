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
// within about 10x. `stall_ms` is the longest the calling (main) thread went without serving its
// run loop during the lookup, as a 2 ms repeating timer on it sees: the build runs on a thread of
// the phone book's own.
//
// The books and the container roots (where the SSID cache goes) live in one folder under $TMPDIR,
// removed when the bench ends.

#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQPhoneBookSsidIndex.h"
#include "BriscaResultCode.h"
#include "PhoneBookBuilder.h"

#include "Clock.h"
#include "FileIdentity.h"
#include "Paths.h"
#include "RunLoop.h"
#include "Settings.h"
#include "Timer.h"

#include "ChildRun.h"
#include "FloorRatio.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int kPartners = 100'000;
constexpr int kManyPartners = 1'000'000;
constexpr int kRowsPerPattern = 1'000;  // one partner in a thousand names its SSIDs by a pattern
constexpr double kStallProbeInterval = 0.002;
// The command line of a first lookup in a program of its own: the flag, the home, the book and the
// file the figures go to.
constexpr const char* kFirstLookupFlag = "--first-lookup-in-this-program";

std::string partnerSSID(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "Partner-%07d", index);
    return text;
}

// The SSID of the row a lookup finds (one with blocks to decipher), in another letter case.
std::string foundSSID(int partners) {
    std::string ssid = partnerSSID(partners / 2 + 1);
    for (char& c : ssid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ssid;
}

// Writes a phone book of `partners` partners at `path`.
void writePhoneBook(const std::string& path, int partners) {
    seed::PhoneBookBuilder builder;
    for (int i = 0; i < partners; ++i) {
        seed::PhoneBookPartner partner;
        partner.customerName = "Operator " + std::to_string(i % 500);
        partner.countryName = "Country " + std::to_string(i % 120);
        partner.checkingPage = "http://check" + std::to_string(i % 1000) + ".example/online.html";
        partner.checkingPageContent = "ONLINE";
        partner.retailRate = "0.12";
        partner.roamingPriority = std::to_string(i % 5);
        partner.ssid = i % kRowsPerPattern == 0 ? "Metro" + std::to_string(i) + "-[0-9]+-Zone" : partnerSSID(i);
        // Blocks only on the rows the benchmarks find; the others are never deciphered.
        if (i == partners / 2 || i == partners / 2 + 1) {
            partner.loginSettings = "CustomerID=5101;UserNamePrefix=BRQ/;UserNameFormat=PREFIX;"
                                    "WISPrLoginParameters=UserName=%s&Password=%s;UserAgent=BriscaRoaming/2.3";
            partner.networkSettings = "Whitelisted=1,SecurityType=WPA2,CheckingPage=http://a.example^OK";
        }
        builder.addPartner(std::move(partner));
    }
    builder.setConfig("PBVersion", "1.0.0");
    std::string error;
    if (!builder.write(path, &error)) throw std::runtime_error(error);
}

// The two phone books and a container root for each, in one temporary folder.
class BenchPhoneBooks {
public:
    BenchPhoneBooks() : folder_("roaming-bench") {
        fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
        for (const int partners : {kPartners, kManyPartners}) writePhoneBook(path(partners), partners);
        use(kPartners);
    }

    const std::string& folder() const { return folder_.path(); }
    std::string path(int partners) const { return folder() + "/roamingpb-" + std::to_string(partners) + ".dat"; }
    std::string home(int partners) const { return folder() + "/home-" + std::to_string(partners); }

    // Makes the book of `partners` partners and its home the ones in use, and points the reader at
    // the book afresh, as the library's set-up does.
    void use(int partners) const {
        fnd::Paths::setHome(home(partners));
        BRQPhoneBookDbManager::sharedInstance().initWithDbPath(path(partners));
    }

private:
    benchfloor::TemporaryFolder folder_;
};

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

// The longest the calling thread's run loop went unserved while it was watched: a repeating timer
// notes the gaps between its firings.
class StallWatch {
public:
    StallWatch() : last_(std::chrono::steady_clock::now()) {
        timer_ = fnd::Timer::schedule(kStallProbeInterval, true, [this](fnd::Timer&) { note(); });
    }
    ~StallWatch() { timer_->invalidate(); }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The longest gap up to now, in milliseconds.
    double longest() {
        note();
        return longest_;
    }

private:
    void note() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }

    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
    std::shared_ptr<fnd::Timer> timer_;
};

// Gives the book a new modification time, as a replaced book has: its cached list and its index
// no longer stand for it.
void touch(const std::string& path) {
    const auto file = fnd::FileIdentity::of(path);
    if (!file) throw std::runtime_error("no phone book at " + path);
    timespec times[2] = {file->modified, file->modified};
    times[1].tv_sec += 1;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot touch " + path);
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
    // The launch before this one left the list in the cache; the list's read must come after the
    // book's last change to be trusted.
    const std::string book = phoneBooks->path(partners);
    const auto file = fnd::FileIdentity::of(book);
    while (file && !file->changedBefore(fnd::FileIdentity::coarseNow())) {
    }
    phoneBooks->use(partners);
    std::vector<std::string> values;
    if (BRQPhoneBookDbManager::sharedInstance().getAllValues(&values, "SSID") != BriscaResultCode::Success) {
        state.SkipWithError("the SSID list was not read");
        return;
    }
    const std::string figures = phoneBooks->folder() + "/first-lookup.txt";
    double longestStall = 0;
    for (auto _ : state) {
        const benchfloor::ChildRun run = runner.run({self, kFirstLookupFlag, phoneBooks->home(partners), book, figures});
        FirstLookup lookup;
        std::ifstream(figures) >> lookup.seconds >> lookup.stallMilliseconds;
        if (run.exitStatus != 0 || lookup.seconds <= 0) {
            state.SkipWithError("the first lookup of a new program failed");
            return;
        }
        state.SetIterationTime(lookup.seconds);
        longestStall = std::max(longestStall, lookup.stallMilliseconds);
    }
    report(state, partners, longestStall);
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
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
    BRQPhoneBookDbManager::sharedInstance().initWithDbPath(book);
    const int partners = book.find(std::to_string(kManyPartners)) != std::string::npos ? kManyPartners : kPartners;
    const FirstLookup lookup = timeFirstLookup(partners);
    if (!lookup.found) return 1;
    std::ofstream(figures) << lookup.seconds << " " << lookup.stallMilliseconds << "\n";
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
        for (const char* road : {"FirstLookupAfterLaunch", "FirstLookupAfterChange"})
            pairs.push_back({std::string(road) + "1M", std::string(road) + "100k"});
        const int status = benchfloor::runWithFloorRatios(argc, argv, pairs);
        phoneBooks = nullptr;
        return status;
    } catch (const std::exception& failure) {
        std::cerr << "roaming_bench: " << failure.what() << "\n";
        return 1;
    }
}
