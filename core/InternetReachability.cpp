#include "InternetReachability.h"

#include "Settings.h"

net::Reachability::Status InternetReachability::status() {
    return net::Reachability::forInternet(fnd::Settings::shared().stringOr("hotspot.probeUrl", ""))->currentStatus();
}

bool InternetReachability::reachable() {
    return status() != net::Reachability::Status::NotReachable;
}
