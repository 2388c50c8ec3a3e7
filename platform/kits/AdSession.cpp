#include "AdSession.h"

#include "KitStarts.h"

namespace kits {

void AdSession::startSession(const std::string& publisherKey) {
    KitStarts::record({kKitName, {publisherKey}});
}

}  // namespace kits
