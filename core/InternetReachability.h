#pragma once

#include "Reachability.h"

// The platform's reachability of the internet connection, watched at the connectivity probe's
// address of the deployment settings ("hotspot.probeUrl"): what the screens ask before they load
// anything from the internet.
class InternetReachability {
public:
    InternetReachability() = delete;

    static net::Reachability::Status status();
    // True unless the status is NotReachable.
    static bool reachable();
};
