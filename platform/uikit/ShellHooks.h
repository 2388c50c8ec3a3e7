#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ui {

// What the application lends the shell for the commands that reach beyond the interface.
struct ShellHooks {
    struct Position {
        double latitude = 0;
        double longitude = 0;
    };

    // "ssid NAME" and "ssid none": the Wi-Fi network the device is on from now on (nothing: none).
    std::function<void(const std::optional<std::string>& ssid)> ssid;
    // "position LATITUDE LONGITUDE" and "position none": where the device is from now on, in
    // degrees (nothing: no position, as when location access is refused).
    std::function<void(const std::optional<Position>& position)> position;
};

}  // namespace ui
