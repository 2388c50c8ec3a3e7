#pragma once

#include <string>

// What the roaming manager reports to the connection screen, with the codes of the hotspot login:
// Wi-Fi state 11 (on an enabled roaming SSID), login state 1 (online) or 2 (offline). The manager
// calls every method on the main thread; the implementer decides which of them hop threads.
class RoamingManagerDelegate {
public:
    virtual ~RoamingManagerDelegate() = default;

    virtual void velantraWifiDidChangeStatusMessage(const std::string& text) = 0;
    virtual void velantraWifiDidDebugMessage(const std::string& text) = 0;
    virtual void velantraWifiDidWifiStateChanged(int state) = 0;
    virtual void velantraWifiDidLoginStateChanged(int state) = 0;
    // True shows the connect face of the dial button.
    virtual void switchConnectButtonOnMainThread(bool connectFace) = 0;
    virtual void velantraDailButtonStateChangedOnMainthread(bool enabled) = 0;
    // The status strip's look for a failure text (the hotspot login's code 25), so that the text
    // does not stand beside the look of an earlier success.
    virtual void velantraWifiDidChangeStatusView(int /*look*/) {}
};
