#pragma once

#include <string>

namespace net {

// The Wi-Fi network an interface is associated with.
struct NetworkInfo {
    std::string ssid;
    // "aa:bb:cc:dd:ee:ff" of the access point; empty when unknown.
    std::string bssid;
};

}  // namespace net
