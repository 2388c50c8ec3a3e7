#pragma once

#include <optional>
#include <string>

// Hears how a free ten-minute card attempt ended. Both methods are optional.
class TimeCardForFreeManagerDelegate {
public:
    virtual ~TimeCardForFreeManagerDelegate() = default;

    // The card was issued: store and log in this account.
    virtual void loginwithFreeAccount(const std::string& account, const std::string& password) {
        (void)account;
        (void)password;
    }
    // No card; the text to show, or nothing when the manager has none of its own.
    virtual void failedForGetFreeCard(const std::optional<std::string>& text) { (void)text; }
};
