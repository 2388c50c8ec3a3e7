// Reading a hostile page as each print of a web view's screen does: its title and its links, on
// pages from 16 KB to the 1 MiB body cap that leave every tag open. Anchors without an address are
// read to the end of the page (none counts against the bound on links), so their time is that of
// the whole pass; the complexity line after each group says how the time grows with the page.

#include <benchmark/benchmark.h>

#include <string>

#include "HtmlReader.h"

namespace {

constexpr const char* kPageURL = "http://portal.example/act/index.html";

std::string page(const std::string& chunk, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += chunk;
    out.resize(bytes);
    return out;
}

void links(benchmark::State& state, const std::string& chunk) {
    const std::string html = page(chunk, std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ui::HtmlReader::links(html, kPageURL));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(links, unclosed_anchors, std::string("<a name=x>yyyyyyyyyy"))
    ->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity(benchmark::oN);
// Links: the bound on their number ends the reading early, so the time stays flat.
BENCHMARK_CAPTURE(links, unclosed_links, std::string("<a href=x>yyyyyyyyyy"))
    ->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity(benchmark::o1);

void title(benchmark::State& state) {
    const std::string html = "<title>" + page("<titl", std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ui::HtmlReader::title(html));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(title)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity(benchmark::oN);

}  // namespace
