#pragma once

#include <string>

// What the roaming manager reports to the connection screen, with the codes of the hotspot login:
// Wi-Fi state 11 (a login can be started) or 12, login state 1 (logged in) or 2.
class RoamingManagerDelegate {
public:
    virtual ~RoamingManagerDelegate() = default;

    virtual void velantraWifiDidChangeStatusMessage(const std::string& message) { (void)message; }
    virtual void velantraWifiDidDebugMessage(const std::string& message) { (void)message; }
    virtual void velantraWifiDidWifiStateChanged(int state) { (void)state; }
    virtual void velantraWifiDidLoginStateChanged(int state) { (void)state; }
    virtual void switchConnectButtonOnMainThread(bool connectFace) { (void)connectFace; }
    virtual void velantraDailButtonStateChangedOnMainthread(bool enabled) { (void)enabled; }
};
