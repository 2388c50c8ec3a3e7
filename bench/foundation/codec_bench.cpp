// Decoding throughput of the value codecs on a service-reply sized document (about 6 KB of JSON).

#include <benchmark/benchmark.h>

#include <string>

#include "Json.h"
#include "KeyedArchive.h"
#include "PropertyList.h"
#include "Value.h"

namespace {

using fnd::Value;

// A content reply of the kind the service sends: a result code and a list of items with texts,
// addresses, counters and a nested list of tracking addresses.
Value serviceReply() {
    Value items = Value::array();
    for (int i = 0; i < 24; ++i) {
        const std::string id = std::to_string(1000 + i);
        items.append(Value::dictionary({
            {"id", id},
            {"title", "\xe5\x85\x8d\xe8\xb4\xb9\xe6\x97\xb6\xe9\x95\xbf\xe5\x8d\xa1 " + id},
            {"content", "\xe6\xaf\x8f\xe6\x97\xa5\xe7\xad\xbe\xe5\x88\xb0\xe9\xa2\x86\xe5\x8f\x96 text " + id},
            {"url", "http://service.example.com/wlanapi/page?id=" + id},
            {"points", 10 * i},
            {"rate", 0.5 + i},
            {"isread", i % 2 == 0},
            {"track", Value::array({"http://t.example.com/show?i=" + id, "http://t.example.com/click?i=" + id})},
        }));
    }
    return Value::dictionary({{"result", 0}, {"ts", std::int64_t(1700000000123)}, {"notices", items}});
}

void decodeJson(benchmark::State& state) {
    const std::string text = fnd::Json::write(serviceReply());
    for (auto _ : state) benchmark::DoNotOptimize(fnd::Json::parse(text));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["doc_bytes"] = double(text.size());
}
BENCHMARK(decodeJson);

void decodePropertyList(benchmark::State& state, fnd::PropertyList::Format format) {
    const std::string bytes = *fnd::PropertyList::serialize(serviceReply(), format);
    for (auto _ : state) benchmark::DoNotOptimize(fnd::PropertyList::parse(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
    state.counters["doc_bytes"] = double(bytes.size());
}
BENCHMARK_CAPTURE(decodePropertyList, xml, fnd::PropertyList::Format::Xml);
BENCHMARK_CAPTURE(decodePropertyList, binary, fnd::PropertyList::Format::Binary);

void decodeKeyedArchive(benchmark::State& state) {
    const std::string bytes = *fnd::KeyedArchive::archivedData(serviceReply());
    for (auto _ : state) benchmark::DoNotOptimize(fnd::KeyedArchive::unarchiveObject(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
    state.counters["doc_bytes"] = double(bytes.size());
}
BENCHMARK(decodeKeyedArchive);

}  // namespace
