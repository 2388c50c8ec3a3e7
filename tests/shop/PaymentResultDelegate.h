#pragma once

#include "PaymentResultHandler.h"

#include "ApplicationDelegate.h"
#include "Value.h"

#include <string>
#include <vector>

namespace shop_test {

// The application delegate's part in the payment road: every opened address goes to the payment
// result handling first; the addresses are kept, oldest first.
struct PaymentResultDelegate : ui::ApplicationDelegate {
    bool applicationOpenURL(ui::Application&, const std::string& url, const std::string& sourceApplication,
                            const fnd::Value&) override {
        opened.push_back(url);
        PaymentResultHandler::shared().parseURL(url, sourceApplication);
        return false;
    }
    std::vector<std::string> opened;
};

}  // namespace shop_test
