#pragma once

#include "VelantraWifiDelegate.h"

#include <string>
#include <vector>

namespace hotspot_test {

// Writes down every callback of the hotspot login, in order, as short texts:
//   "text:<status text>"  "look:<code>"  "wifi:<state>"  "login:<state>"  "account"
//   "face:connect" / "face:disconnect"  "dial:on" / "dial:off"  "alert:<text>" / "proceed:<text>"
//   "banner"  "debug:<text>"
// and whether each came on the main thread.
class DelegateRecorder : public VelantraWifiDelegate {
public:
    std::vector<std::string> events;
    bool allOnMainThread = true;

    void clear() { events.clear(); }
    // The events of one kind ("text:", "alert:", ...), without the prefix.
    std::vector<std::string> only(const std::string& prefix) const;
    int count(const std::string& event) const;

    void velantraWifiDidChangeStatusView(int look) override;
    void velantraWifiDidChangeStatusMessage(const std::string& text) override;
    void velantraWifiDidDebugMessage(const std::string& text) override;
    void velantraWifiDidWifiStateChanged(int state) override;
    void velantraWifiDidLoginStateChanged(int state) override;
    void showAccountViewController() override;
    void switchConnectButtonOnMainThread(bool connectFace) override;
    void velantraDailButtonStateChangedOnMainthread(bool enabled) override;
    void showAlertViewOnZentravoView(const std::string& text, bool shouldProceed) override;
    void reloadBannerViewIfNotLoaded() override;

private:
    void add(std::string event);
};

}  // namespace hotspot_test
