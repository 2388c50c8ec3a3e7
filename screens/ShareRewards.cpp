#include "ShareRewards.h"

#include "Log.h"

void ShareRewards::report(Channel channel) {
    fnd::Log::info("share reward for channel " + std::to_string(channel) + " waits for the points client");
}
