#pragma once

#include <functional>

namespace ui {
class View;
}

// The failure view of the service's screens: the picture "wlan_netfailed.png" and under it a "重试"
// button, centred on the screen (lower on a four-inch screen). The button takes both off again and
// then runs the screen's retry.
class NetFailedView {
public:
    static constexpr int kPictureTag = 101;
    static constexpr int kRetryTag = 102;

    NetFailedView() = delete;

    // Adds the two views to `view` (replacing ones shown already). `retry` must stay valid while
    // the button is on screen: the owner removes them when it goes.
    static void show(ui::View& view, std::function<void()> retry);
    static void remove(ui::View& view);
    static bool isShown(ui::View& view);
};
