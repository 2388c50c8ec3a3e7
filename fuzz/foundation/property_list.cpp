// Feeds arbitrary bytes to the property-list reader (XML and binary) and writes back what it read.
// What is read nests no deeper than the readers take (512 levels): deeper input must have been
// refused before libplist built it, which frees what it builds one level of the stack at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "PropertyList.h"

namespace {

constexpr std::size_t kMostLevels = 512;

// The most arrays and dictionaries nested in `value`, walked with a stack of its own.
std::size_t levelsOf(const fnd::Value& value) {
    std::size_t most = 0;
    std::vector<std::pair<const fnd::Value*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [item, above] = pending.back();
        pending.pop_back();
        if (item->isArray()) {
            for (const fnd::Value& member : item->arrayItems()) pending.emplace_back(&member, above + 1);
        } else if (item->isDictionary()) {
            for (const auto& [key, member] : item->dictionaryItems()) pending.emplace_back(&member, above + 1);
        } else {
            continue;
        }
        most = std::max(most, above + 1);
    }
    return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<fnd::Value> value = fnd::PropertyList::parse(bytes);
    if (value) {
        if (levelsOf(*value) > kMostLevels) __builtin_trap();
        (void)fnd::PropertyList::serialize(*value, fnd::PropertyList::Format::Binary);
        (void)value->description();
    }
    return 0;
}
