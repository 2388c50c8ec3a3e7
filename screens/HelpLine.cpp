/*
 * Reads the hotline number from the settings and dials it through a "tel:" address, but only when
 * the device model reads exactly "iPhone".
 */
#include "HelpLine.h"

#include "AlertView.h"
#include "Application.h"
#include "Device.h"
#include "Settings.h"

std::string HelpLine::number() {
    return fnd::Settings::shared().stringOr("service.hotline", "");
}

void HelpLine::callForHelp(const std::string& alertButton) {
    if (ui::Device::currentDevice().model() == "iPhone") {
        ui::Application::sharedApplication().openURL("tel:" + number());
        return;
    }
    std::make_shared<ui::AlertView>("提示", "当前设备不支持电话功能.", nullptr, alertButton)->show();
}
