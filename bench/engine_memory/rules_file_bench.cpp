// What reading the engine's rules file costs, as the launch reads it on the main thread
// (CWISPrRulesReader::SetRulesFile: the file read, deciphered, measured and parsed), for files a
// hostile hand or a damaged upgrade could leave and for a file of a real operator's size:
// - the root element with 80,000 attributes (800 KB);
// - 32 MiB of elements opened in each other;
// - 32 MiB of small elements side by side, with a character of text between each two (the most
//   tree a byte of text makes);
// - 32 MiB of elements each with as many attributes as the reader takes;
// - 2,000 hotspots in the bundle's layout.
// "peak_MiB" is how far the process's peak resident size rose over the read (the peak is reset
// before it), "goal_MiB" 40 times the file, "read" whether the reader took the file. Each read runs
// once: the largest take seconds; run one at a time (--benchmark_filter) for figures free of the
// others.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "CRulesCipherKey.h"
#include "CWISPrRulesReaderExt.h"
#include "ResidentMemory.h"
#include "TemporaryFolder.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t k32MiB = 32u << 20;

// A key table of the bench's own, as bytes and as the hexadecimal text the reader takes.
struct KeyTable {
    std::array<unsigned char, CRulesCipherKey::KeyLength> bytes{};
    std::string hex;

    KeyTable()
    {
        std::mt19937 random(7);
        static const char digits[] = "0123456789abcdef";
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(random());
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    }
};

const KeyTable& keyTable()
{
    static const KeyTable table;
    return table;
}

// `plain` enciphered as a rules file is.
std::string enciphered(std::string plain)
{
    rc4_key key = {};
    CWISPrRulesReader::prepare_key(keyTable().bytes.data(), CRulesCipherKey::KeyLength, &key);
    CWISPrRulesReader::rc4(reinterpret_cast<unsigned char*>(plain.data()), static_cast<int>(plain.size()), &key);
    return plain;
}

// A document of the root element and, between its tags, `piece` repeated until the document
// holds about `length` bytes.
std::string rulesAround(const std::string& piece, std::size_t length)
{
    std::string text = "<rules version=\"1\" ID=\"1000\">";
    text.reserve(length + piece.size() + 16);
    while (text.size() + piece.size() + 8 <= length) text += piece;
    return text + "</rules>";
}

std::string rootWithAttributes(int count)
{
    std::string text = "<rules";
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(10000 + i) + "=\"\"";
    return text + "><a><ssid>Skarvent-Free</ssid></a></rules>";
}

// Elements opened in each other and never closed (the most elements a byte of text opens), then
// the root's closing tag the reader looks for.
std::string nestedElements(std::size_t length)
{
    std::string text = "<rules>";
    text.reserve(length);
    while (text.size() + 3 + 8 <= length) text += "<a>";
    return text + "</rules>";
}

std::string elementsAtTheAttributeBound(std::size_t length)
{
    std::string element = "<a";
    for (std::size_t i = 0; i < CWISPrRulesReader::MostAttributesOnAnElement; ++i) element += " a" + std::to_string(i) + "=''";
    return rulesAround(element + "/>", length);
}

std::string hotspots(int count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rules version=\"1.0.3\" ID=\"3710\">\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "  <hotspot>\n    <ssid>Partner-" + n + " WiFi</ssid>\n    <prefix>P" + n +
                "/</prefix>\n    <suffix>@partner" + n + ".roam</suffix>\n    <Key>9f1c-" + n + "</Key>\n  </hotspot>\n";
    }
    return text + "</rules>\n";
}

void readRulesFile(benchmark::State& state, const std::function<std::string()>& make)
{
    const benchfloor::TemporaryFolder folder("rules-file-bench");
    const std::string path = folder.path() + "/wisprrules.dat";
    std::size_t size = 0;
    {
        const std::string bytes = enciphered(make());
        size = bytes.size();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    bool read = false;
    // What earlier reads freed goes back to the system, so that the rise counts this read whole.
    malloc_trim(0);
    const double before = benchfloor::residentMiB();
    benchfloor::resetPeakResident();
    for (auto _ : state) {
        CWISPrRulesReaderExt reader;
        reader.SetKeyTable(keyTable().hex);
        read = reader.SetRulesFile(path.c_str());
    }
    state.counters["peak_MiB"] = benchfloor::peakResidentMiB() - before;
    state.counters["file_MiB"] = size / kMiB;
    state.counters["goal_MiB"] = 40 * (size / kMiB);
    state.counters["read"] = read ? 1 : 0;
}

#define RULES_FILE(name, make) \
    BENCHMARK_CAPTURE(readRulesFile, name, make)->Iterations(1)->Unit(benchmark::kMillisecond)

RULES_FILE(root_with_80000_attributes, [] { return rootWithAttributes(80'000); });
RULES_FILE(nested_elements_32MiB, [] { return nestedElements(k32MiB); });
RULES_FILE(small_elements_32MiB, [] { return rulesAround("x<a/>", k32MiB); });
RULES_FILE(elements_at_the_attribute_bound_32MiB, [] { return elementsAtTheAttributeBound(k32MiB); });
RULES_FILE(hotspots_2000, [] { return hotspots(2'000); });

}  // namespace
