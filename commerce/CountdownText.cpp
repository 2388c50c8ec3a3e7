/*
 * Turns a positive count of seconds into zero-padded hours:minutes:seconds text, with hours free
 * to exceed two digits.
 */
#include "CountdownText.h"

#include <cstdio>

std::optional<std::string> CountdownText::lefttimeStringFromInt(std::int64_t seconds) {
    if (seconds <= 0) return std::nullopt;
    char text[48];
    // For example, 3725 gives 3725/3600 = 1, 3725%3600/60 = 2 and 3725%60 = 5, so the text is
    // "01:02:05".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    return std::string(text);
}
