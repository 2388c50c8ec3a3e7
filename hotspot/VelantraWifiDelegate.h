#pragma once

#include <string>

// What the hotspot login tells the connection screen. Codes: status look 22 busy or ready, 24
// success, 25 failure; Wi-Fi state 11 on the hotspot (or an enabled roaming SSID), 12 another
// network; login state 1 online, 2 offline. VelantraWifi calls every method on the main thread.
class VelantraWifiDelegate {
public:
    virtual ~VelantraWifiDelegate() = default;

    virtual void velantraWifiDidChangeStatusView(int look) = 0;
    virtual void velantraWifiDidChangeStatusMessage(const std::string& text) = 0;
    virtual void velantraWifiDidDebugMessage(const std::string& text) = 0;
    virtual void velantraWifiDidWifiStateChanged(int state) = 0;
    virtual void velantraWifiDidLoginStateChanged(int state) = 0;
    // Ask the user to check the account (after repeated refusals).
    virtual void showAccountViewController() = 0;
    // The dial button's face: true the connect face, false the disconnect face.
    virtual void switchConnectButtonOnMainThread(bool connectFace) = 0;
    virtual void velantraDailButtonStateChangedOnMainthread(bool enabled) = 0;
    // An alert with `text`; with `shouldProceed` its confirmation also turns the screen to the
    // logged-out state, without it is a plain notice.
    virtual void showAlertViewOnZentravoView(const std::string& text, bool shouldProceed) = 0;
    // The internet was found open: the screen may load its banners now.
    virtual void reloadBannerViewIfNotLoaded() = 0;
    // A login succeeded, but what it keeps for a restart (state file, keychain items, trust list)
    // could not all be written: after a restart the login may not be restored.
    virtual void velantraWifiDidFailToKeepLogin() {}
};
