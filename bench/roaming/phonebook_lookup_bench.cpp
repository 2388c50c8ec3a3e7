// SSID lookups in a phone book of 100,000 partners: by exact SSID (found in the exact pass) and by
// a pattern row (the exact pass fails, then the patterns are tried in ascending order). Every
// lookup checks the file for a change, resolves the SSID over the kept SSID index and reads the
// matching row; BM_SSIDIndexRead is what each lookup cost while the list was read per query.

#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQPhoneBookSsidIndex.h"
#include "BriscaResultCode.h"
#include "PhoneBookBuilder.h"
#include "Settings.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kPartners = 100000;
constexpr int kPatternRows = 100;  // one partner in a thousand names its SSIDs by a pattern

std::string partnerSSID(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "Partner-%06d", index);
    return text;
}

// The phone book, built once for every benchmark and removed when the program ends.
class BenchPhoneBook {
public:
    BenchPhoneBook() {
        std::string pattern = (std::filesystem::temp_directory_path() / "roaming-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");

        seed::PhoneBookBuilder builder;
        for (int i = 0; i < kPartners; ++i) {
            seed::PhoneBookPartner partner;
            partner.customerName = "Operator " + std::to_string(i % 500);
            partner.countryName = "Country " + std::to_string(i % 120);
            partner.checkingPage = "http://check" + std::to_string(i) + ".example/online.html";
            partner.checkingPageContent = "ONLINE";
            partner.retailRate = "0.12";
            partner.roamingPriority = std::to_string(i % 5);
            if (i % (kPartners / kPatternRows) == 0) {
                partner.ssid = "Metro" + std::to_string(i) + "-[0-9]+-Zone";
            } else {
                partner.ssid = partnerSSID(i);
            }
            // Blocks only on the rows the benchmarks find; the others are never deciphered.
            if (i == kPartners / 2 || i == kPartners / 2 + 1) {
                partner.loginSettings = "CustomerID=5101;UserNamePrefix=BRQ/;UserNameFormat=PREFIX;"
                                        "WISPrLoginParameters=UserName=%s&Password=%s;UserAgent=BriscaRoaming/2.3";
                partner.networkSettings = "Whitelisted=1,SecurityType=WPA2,CheckingPage=http://a.example^OK";
            }
            builder.addPartner(std::move(partner));
        }
        builder.setConfig("PBVersion", "1.0.0");
        path_ = folder_ + "/roamingpb.dat";
        std::string error;
        if (!builder.write(path_, &error)) throw std::runtime_error(error);
        BRQPhoneBookDbManager::sharedInstance().initWithDbPath(path_);
    }
    ~BenchPhoneBook() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
    std::string path_;
};

void usePhoneBook() {
    static BenchPhoneBook phoneBook;
}

void BM_ExactSSIDLookup(benchmark::State& state) {
    usePhoneBook();
    const std::string ssid = partnerSSID(kPartners / 2 + 1);  // a plain row in the middle, other letter case
    std::string current = ssid;
    for (char& c : current) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto _ : state) {
        BRQPhoneBookDbRecord record;
        if (BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", current) != BriscaResultCode::Success) {
            state.SkipWithError("exact lookup failed");
            break;
        }
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_ExactSSIDLookup)->Unit(benchmark::kMillisecond);

void BM_PatternSSIDLookup(benchmark::State& state) {
    usePhoneBook();
    const std::string current = "metro50000-42-zone";  // only the pattern "Metro50000-[0-9]+-Zone" matches
    for (auto _ : state) {
        BRQPhoneBookDbRecord record;
        if (BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", current) != BriscaResultCode::Success) {
            state.SkipWithError("pattern lookup failed");
            break;
        }
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_PatternSSIDLookup)->Unit(benchmark::kMillisecond);

void BM_SSIDIndexRead(benchmark::State& state) {
    usePhoneBook();
    for (auto _ : state) {
        std::vector<std::string> values;
        if (BRQPhoneBookDbManager::sharedInstance().getAllValues(&values, "SSID") != BriscaResultCode::Success) {
            state.SkipWithError("reading the SSID list failed");
            break;
        }
        benchmark::DoNotOptimize(BRQPhoneBookSsidIndex(values).resolve("metro50000-42-zone"));
    }
}
BENCHMARK(BM_SSIDIndexRead)->Unit(benchmark::kMillisecond);

void BM_UnknownSSIDLookup(benchmark::State& state) {
    usePhoneBook();
    for (auto _ : state) {
        BRQPhoneBookDbRecord record;
        benchmark::DoNotOptimize(BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", "Nowhere-Net"));
    }
}
BENCHMARK(BM_UnknownSSIDLookup)->Unit(benchmark::kMillisecond);

}  // namespace
