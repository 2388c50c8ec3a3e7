#pragma once

#include "AlertView.h"
#include "Application.h"

#include <string>
#include <vector>

namespace test_support {

// The messages of the alerts the shared application shows, oldest first (for tests that link the
// ui library).
inline std::vector<std::string> alertMessages() {
    std::vector<std::string> messages;
    for (const ui::PopupPtr& popup : ui::Application::sharedApplication().popups())
        if (const auto* alert = dynamic_cast<const ui::AlertView*>(popup.get())) messages.push_back(alert->message());
    return messages;
}

}  // namespace test_support
