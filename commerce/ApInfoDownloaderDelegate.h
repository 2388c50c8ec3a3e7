#pragma once

#include "IndexPath.h"

#include <cstdint>

// Hears the card figures an ApInfoDownloader fetched for a table row. Both methods are optional.
class ApInfoDownloaderDelegate {
public:
    virtual ~ApInfoDownloaderDelegate() = default;

    // Seconds left on the time card of the row at `indexPath` (negative when the card is overdrawn).
    virtual void appApInfomationDidLoadWithLefttime(const ui::IndexPath& indexPath, int seconds) {
        (void)indexPath;
        (void)seconds;
    }
    // The card's expiry as seconds since 1970; a reply without an expiry date gives no call.
    virtual void appApInfomationDidLoadWithExpiretime(const ui::IndexPath& indexPath, long seconds) {
        (void)indexPath;
        (void)seconds;
    }
};
