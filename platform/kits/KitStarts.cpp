#include "KitStarts.h"

#include <mutex>

namespace kits {

namespace {

struct Store {
    std::mutex mutex;
    std::vector<KitStarts::Entry> entries;
};

Store& store() {
    static Store instance;
    return instance;
}

}  // namespace

void KitStarts::record(Entry entry) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.entries.push_back(std::move(entry));
}

std::vector<KitStarts::Entry> KitStarts::entries() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.entries;
}

void KitStarts::clear() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.entries.clear();
}

}  // namespace kits
