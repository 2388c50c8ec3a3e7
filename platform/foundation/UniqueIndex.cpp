#include "UniqueIndex.h"

#include <algorithm>

namespace fnd {

void UniqueIndex::clear() {
    slots_.clear();
    count_ = 0;
}

void UniqueIndex::grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()), Slot{0, kFree});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.item == kFree) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].item != kFree) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

}  // namespace fnd
