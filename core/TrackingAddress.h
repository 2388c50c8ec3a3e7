#pragma once

#include "Value.h"

#include <optional>
#include <string>

// The impression and click tracking addresses the service hands out with its advertisements: a
// list of {"type": kind, "url": template} entries whose templates carry placeholders the client
// fills in before the GET.
class TrackingAddress {
public:
    TrackingAddress() = delete;

    // The "url" of the last entry of `tracks` (an array) whose "type" is `type`; nothing when no
    // entry matches or `tracks` is no array.
    static std::optional<std::string> lastOfType(const fnd::Value& tracks, const std::string& type);
    // `url` with the first occurrence of each placeholder replaced, in this order: "[rnd]" by two
    // random numbers from 1000 to 9999 written one after the other, "[imei]" by nothing,
    // "[userid]" by `userId` (as given: callers encode it when their address asks for it),
    // "[phone]" by the bound phone or nothing, "[pid]" by "1".
    static std::string fill(std::string url, const std::string& userId);
};
