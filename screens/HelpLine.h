#pragma once

#include <string>

// The maker's customer-service line ("service.hotline" of the deployment settings), called from the
// account editor and the about screen: a phone opens its "tel:" address; any other device model
// gets the alert "当前设备不支持电话功能." closed by `alertButton`.
class HelpLine {
public:
    HelpLine() = delete;

    static std::string number();
    static void callForHelp(const std::string& alertButton);
};
