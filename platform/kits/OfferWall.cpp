#include "OfferWall.h"

#include "KitStarts.h"

namespace kits {

void OfferWall::launch(const std::string& appId, const std::string& appSecret) {
    KitStarts::record({kKitName, {appId, appSecret}});
}

}  // namespace kits
