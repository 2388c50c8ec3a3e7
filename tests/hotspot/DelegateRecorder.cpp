#include "DelegateRecorder.h"

#include "Thread.h"

#include <algorithm>

namespace hotspot_test {

std::vector<std::string> DelegateRecorder::only(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& event : events) {
        if (event.rfind(prefix, 0) == 0) found.push_back(event.substr(prefix.size()));
    }
    return found;
}

int DelegateRecorder::count(const std::string& event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

void DelegateRecorder::add(std::string event) {
    if (!fnd::Thread::isMainThread()) allOnMainThread = false;
    events.push_back(std::move(event));
}

void DelegateRecorder::velantraWifiDidChangeStatusView(int look) {
    add("look:" + std::to_string(look));
}

void DelegateRecorder::velantraWifiDidChangeStatusMessage(const std::string& text) {
    add("text:" + text);
}

void DelegateRecorder::velantraWifiDidDebugMessage(const std::string& text) {
    add("debug:" + text);
}

void DelegateRecorder::velantraWifiDidWifiStateChanged(int state) {
    add("wifi:" + std::to_string(state));
}

void DelegateRecorder::velantraWifiDidLoginStateChanged(int state) {
    add("login:" + std::to_string(state));
}

void DelegateRecorder::showAccountViewController() {
    add("account");
}

void DelegateRecorder::switchConnectButtonOnMainThread(bool connectFace) {
    add(connectFace ? "face:connect" : "face:disconnect");
}

void DelegateRecorder::velantraDailButtonStateChangedOnMainthread(bool enabled) {
    add(enabled ? "dial:on" : "dial:off");
}

void DelegateRecorder::showAlertViewOnZentravoView(const std::string& text, bool shouldProceed) {
    add((shouldProceed ? "proceed:" : "alert:") + text);
}

void DelegateRecorder::reloadBannerViewIfNotLoaded() {
    add("banner");
}

}  // namespace hotspot_test
