#include "ContentCaches.h"

void ContentCaches::keepApart(fnd::UserDefaults& defaults) {
    for (const char* key : {"welcomeAd", "welcomePageUrl", "tracks", "cacheHomeBanners", "cacheBanners", "appsDic",
                            "movieDic", "webDic", "surfingsDic", "activesDic"}) {
        defaults.keepApart(key);
    }
}
