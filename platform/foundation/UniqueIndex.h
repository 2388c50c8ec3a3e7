#pragma once

// The property-list writers' look for equal items (the stored-data bench times it alone, as the
// least a save does): finds, among the items added before, the one equal to a new item, so that
// equal items are written once. The items live with the caller, numbered from 0; the index keeps
// only their numbers and hashes and asks the caller whether two are equal.
//
// Open addressing with linear probing in a table of a power-of-two size, at most half full, of
// eight bytes a slot: a look costs one hash and, mostly, one slot of the table. Items are numbered
// below 2^32 - 1 (std::length_error beyond).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace fnd {

class UniqueIndex {
public:
    using Item = std::uint64_t;

    // The item added before whose hash is `hash` and for which `same(item)` holds; when there is
    // none, `candidate` is added with that hash and returned.
    template <typename Same>
    Item findOrAdd(std::size_t hash, Item candidate, const Same& same) {
        if (candidate >= kFree) throw std::length_error("too many items to index");
        if (2 * (count_ + 1) > slots_.size()) grow();
        // Mixed, so that hashes that differ only in their high bits (addresses) spread as well.
        const auto shortHash = static_cast<std::uint32_t>((std::uint64_t(hash) * 0x9E3779B97F4A7C15ULL) >> 32);
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = shortHash & mask;
        for (; slots_[at].item != kFree; at = (at + 1) & mask) {
            if (slots_[at].hash == shortHash && same(slots_[at].item)) return slots_[at].item;
        }
        slots_[at] = Slot{shortHash, static_cast<std::uint32_t>(candidate)};
        ++count_;
        return candidate;
    }

    void clear();

private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t item;
    };
    static constexpr std::uint32_t kFree = ~std::uint32_t(0);

    // Doubles the table, placing its items again.
    void grow();

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace fnd
