// What reading a stored property list costs: the time and the memory of the shapes a damaged disk
// or a hostile hand could leave (nesting 90,000 levels deep in a binary list, 180,000 in an XML
// list, one 64-byte text referred to 3 million times in 3 MB, as a list and as a keyed archive; a
// keychain store of 30 MB nested 15 million levels deep, and one of 30 MB of values the store does
// not know), which every reader refuses or reads past, and of large lists the program writes
// (100,000 accounts as a binary list, as an XML list and as a keyed archive, 100,000 keychain
// entries), which read back. "peak_MiB" is how far the
// process's peak resident size rose over the read (the peak is reset before it), "goal_MiB" 40
// times the file plus 64 MiB, "read" whether the reader took the file. Each read runs once: the
// largest takes seconds; run one at a time (--benchmark_filter) for figures free of the others.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <functional>
#include <string>

#include "HostileLists.h"
#include "KeychainStoreReader.h"
#include "KeyedArchive.h"
#include "PropertyList.h"
#include "ResidentMemory.h"
#include "Value.h"

namespace {

using fnd::Value;
namespace hostile = test_support::hostile;

constexpr double kMiB = 1024.0 * 1024.0;

Value accounts(int count) {
    Value::Array list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.push_back(Value::dictionary({{"CFG_UserName", std::to_string(13300000000LL + i)},
                                          {"CFG_City", "bj"},
                                          {"CFG_Password", "pw" + std::to_string(i * 7919 % 100000)},
                                          {"CFG_LEFTTIME", 3600 + i}}));
    }
    return Value(std::move(list));
}

enum class Reader { PropertyList, KeyedArchive, KeychainStore };

bool readsAs(Reader reader, const std::string& bytes) {
    std::string cause;
    switch (reader) {
        case Reader::PropertyList: return fnd::PropertyList::parse(bytes).has_value();
        case Reader::KeyedArchive: return fnd::KeyedArchive::unarchiveObject(bytes).has_value();
        case Reader::KeychainStore: return sec::KeychainStoreReader::read(bytes, &cause).has_value();
    }
    return false;
}

// A keychain store's text around `items`, with `more` at the end of the document.
std::string keychainStore(const std::string& items, const std::string& more = "") {
    return R"({"version":1,"items":[)" + items + "]" + more + "}";
}

std::string keychainEntries(int count) {
    std::string items;
    for (int i = 0; i < count; ++i) {
        if (i > 0) items += ",";
        items += R"({"accessGroup":"","account":")" + std::to_string(13300000000LL + i) +
                 R"(","data":"70772d3132333435","description":"hotspot password","generic":"","service":"com.tivoro.wifi"})";
    }
    return items;
}

void readStoredList(benchmark::State& state, Reader reader, const std::function<std::string()>& make) {
    const std::string bytes = make();
    bool read = false;
    // What earlier reads freed goes back to the system, so that the rise counts this read whole.
    malloc_trim(0);
    const double before = benchfloor::residentMiB();
    benchfloor::resetPeakResident();
    for (auto _ : state) {
        read = readsAs(reader, bytes);
    }
    state.counters["peak_MiB"] = benchfloor::peakResidentMiB() - before;
    state.counters["file_MiB"] = bytes.size() / kMiB;
    state.counters["goal_MiB"] = 40 * (bytes.size() / kMiB) + 64;
    state.counters["read"] = read ? 1 : 0;
}

std::string written(const Value& value, fnd::PropertyList::Format format) {
    return *fnd::PropertyList::serialize(value, format);
}

#define STORED_LIST(name, reader, make) \
    BENCHMARK_CAPTURE(readStoredList, name, Reader::reader, make)->Iterations(1)->Unit(benchmark::kMillisecond)

STORED_LIST(binary_nested_90000_levels, PropertyList, [] { return hostile::nestedBinaryList(90'000); });
STORED_LIST(xml_nested_180000_levels, PropertyList, [] { return hostile::nestedXmlList(180'000); });
STORED_LIST(binary_text_in_3_million_places, PropertyList, [] { return hostile::sharedTextList(3'000'000, 64); });
STORED_LIST(archive_text_in_3_million_places, KeyedArchive, [] { return hostile::sharedTextArchive(3'000'000, 64); });
STORED_LIST(archive_nested_90000_levels, KeyedArchive, [] { return hostile::nestedBinaryList(90'000); });
STORED_LIST(binary_100000_accounts, PropertyList,
            [] { return written(accounts(100'000), fnd::PropertyList::Format::Binary); });
STORED_LIST(xml_100000_accounts, PropertyList, [] { return written(accounts(100'000), fnd::PropertyList::Format::Xml); });
STORED_LIST(archive_100000_accounts, KeyedArchive, [] { return *fnd::KeyedArchive::archivedData(accounts(100'000)); });
STORED_LIST(keychain_nested_15_million_levels, KeychainStore,
            [] { return keychainStore("", R"(,"x":)" + std::string(15'000'000, '[') + std::string(15'000'000, ']')); });
STORED_LIST(keychain_30MB_of_unknown_values, KeychainStore, [] {
    std::string values = "[[]";
    while (values.size() < 30'000'000) values += ",[]";
    return keychainStore("", R"(,"x":)" + values + "]");
});
STORED_LIST(keychain_100000_entries, KeychainStore, [] { return keychainStore(keychainEntries(100'000)); });

}  // namespace
