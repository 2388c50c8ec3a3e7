#pragma once

#include <string>

// Hears the outcome of a dynamic-password request. Both methods are optional.
class GetPasswordDelegate {
public:
    virtual ~GetPasswordDelegate() = default;

    // The text to show the user.
    virtual void showGetPasswordAlert(const std::string& message) { (void)message; }
    // Stop the countdown of the request button (sent after a transport failure or time-out).
    virtual void cancelTimer() {}
};
