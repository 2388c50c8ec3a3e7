#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The text of the time-card and sign-in countdowns: whole hours, minutes and seconds, each at least
// two digits, joined by ":" (59 → "00:00:59", 36000 → "10:00:00", 360000 → "100:00:00").
class CountdownText {
public:
    CountdownText() = delete;

    // Nothing for 0 seconds or less.
    static std::optional<std::string> lefttimeStringFromInt(std::int64_t seconds);
};
