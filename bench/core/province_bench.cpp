// MapProvice names per second over the bundled province map, by kind of name and mixed. The
// container root is the bench's own, fresh and empty (core_bench_main.cpp), so the bundled map is
// the one loaded.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "Bundle.h"
#include "Regex.h"
#include "ProvinceMapper.h"

namespace {

const std::vector<std::vector<std::string>>& namesByKind() {
    static const std::vector<std::vector<std::string>> names = {
        {"CH123456789", "w12345678901"},                                   // time cards
        {"01012345678", "031112345678", "07551234567", "09911234567"},     // fixed-line, early to late provinces
        {"13301234567", "15345123456", "18962123456", "18199123456"},      // operator mobile, early to late
        {"13812345678", "15012345678"},                                    // other mobile: default realm
        {"someone", "17712345678", "0123"},                                // no realm
    };
    return names;
}

void mapNames(benchmark::State& state, const std::vector<std::string>& names) {
    ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mapper.MapProvice(names[i]));
        i = (i + 1) % names.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void MapProviceByKind(benchmark::State& state) {
    static const char* kinds[] = {"time card", "fixed line", "operator mobile", "other mobile", "no realm"};
    state.SetLabel(kinds[state.range(0)]);
    mapNames(state, namesByKind()[state.range(0)]);
}
BENCHMARK(MapProviceByKind)->DenseRange(0, 4);

void MapProviceMixed(benchmark::State& state) {
    std::vector<std::string> all;
    for (const auto& kind : namesByKind()) all.insert(all.end(), kind.begin(), kind.end());
    mapNames(state, all);
}
BENCHMARK(MapProviceMixed);

// The floor the kept patterns replace: the same mixed names with every province pattern compiled
// at the moment it is tried, as the table reads literally.
void MapProviceCompilingEachPattern(benchmark::State& state) {
    const std::optional<std::string> bundled = fnd::Bundle::main().pathForResource("pmap", "xml");
    const std::vector<ProvinceMapper::Province> provinces =
        bundled ? ProvinceMapper::ReadProvincesFromFile(*bundled) : std::vector<ProvinceMapper::Province>{};
    if (provinces.empty()) {
        state.SkipWithError("the bundle holds no province map");
        return;
    }
    std::vector<std::string> all;
    for (const auto& kind : namesByKind()) all.insert(all.end(), kind.begin(), kind.end());
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& name = all[i];
        const bool fixedLine = name[0] == '0';
        bool found = ProvinceMapper::IsTimeCard(name);
        for (std::size_t p = 0; !found && p < provinces.size(); ++p) {
            for (const std::string& pattern : fixedLine ? provinces[p].phsPatterns : provinces[p].cdmaPatterns) {
                if (fnd::Regex(pattern).contains(name)) {
                    found = true;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(found);
        i = (i + 1) % all.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(MapProviceCompilingEachPattern);

}  // namespace
