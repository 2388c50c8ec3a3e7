#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ui {

// What the application lends the shell for the commands that reach beyond the interface.
struct ShellHooks {
    // "ssid NAME" and "ssid none": the Wi-Fi network the device is on from now on (nothing: none).
    std::function<void(const std::optional<std::string>& ssid)> ssid;
};

}  // namespace ui
