/*
 * Builds the Explore caches as a dictionary of three tabs. Each tab holds generated entries that
 * differ by index: the activity type alternates, and the link, name and icon carry the entry's id.
 */
#include "ExploreItems.h"

#include <string>

namespace benchfloor {

namespace {

// One Explore tab as the service sends it, with `count` entries under its type.
fnd::Value exploreTab(const std::string& type, int count) {
    fnd::Value list = fnd::Value::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = type + std::to_string(i);
        // activeType alternates between 0 and 1, starting with 0.
        list.append(fnd::Value::dictionary({{"activeType", i % 2},
                                            {"action", "http://tracking.example/page/" + id + ".html"},
                                            {"activeName", "\xe6\xb4\xbb\xe5\x8a\xa8 " + std::to_string(i)},
                                            {"summary", "\xe6\xaf\x8f\xe6\x97\xa5\xe7\xad\xbe\xe5\x88\xb0"},
                                            {"iconUrl", "http://tracking.example/image/" + id + "?w=100&h=100"}}));
    }
    // Each tab keeps its list under a key equal to its own type.
    return fnd::Value::dictionary({{"tabType", type}, {"tabName", type}, {type, list}});
}

}  // namespace

fnd::Value exploreCaches(int items) {
    // The last tab takes whatever the integer divisions leave over, so the counts add up to items;
    // for example, 10 gives 5 apps, 2 surfings and 3 actives.
    return fnd::Value::dictionary({{"appsDic", exploreTab("apps", items / 2)},
                                   {"surfingsDic", exploreTab("surfings", items / 4)},
                                   {"activesDic", exploreTab("actives", items - items / 2 - items / 4)}});
}

}  // namespace benchfloor
