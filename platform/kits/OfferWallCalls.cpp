#include "OfferWallCalls.h"

#include <mutex>

namespace kits {

namespace {

struct Store {
    std::mutex mutex;
    std::vector<OfferWallCalls::Entry> entries;
};

Store& store() {
    static Store instance;
    return instance;
}

}  // namespace

void OfferWallCalls::record(Entry entry) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.entries.push_back(std::move(entry));
}

std::vector<OfferWallCalls::Entry> OfferWallCalls::entries() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.entries;
}

void OfferWallCalls::clear() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.entries.clear();
}

}  // namespace kits
