/*
 * Sends kPoints points of type kShareType for one share through channel.
 */
#include "ShareRewards.h"

#include "WiFiPointsManager.h"

void ShareRewards::report(Channel channel) {
    WiFiPointsManager::sharedManager().uploadPoints(kPoints, kShareType, channel);
}
