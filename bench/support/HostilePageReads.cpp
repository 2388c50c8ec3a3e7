#include "HostilePageReads.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace benchfloor {
namespace {

void readHostilePage(benchmark::State& state, const HostilePageRead& row) {
    const std::string page = row.page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) row.read(page);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

}  // namespace

void registerHostilePageReads(const std::string& prefix, const std::vector<HostilePageRead>& rows, std::size_t largest) {
    for (const HostilePageRead& row : rows) {
        const std::string name = prefix + "/" + row.reader + "/" + row.shape;
        benchmark::RegisterBenchmark(name.c_str(), readHostilePage, row)
            ->Arg(100 * 1000)
            ->Arg(static_cast<std::int64_t>(largest))
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace benchfloor
