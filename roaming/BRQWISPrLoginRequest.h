#pragma once

#include <optional>
#include <string>
#include <utility>

// What a login posts: the credentials, the gateway's login address and the page the device first
// asked for. The button and form names are carried but never sent: the body comes from the
// partner's template.
class BRQWISPrLoginRequest {
public:
    const std::string& user_name() const { return user_name_; }
    void setUser_name(std::string value) { user_name_ = std::move(value); }
    const std::string& password() const { return password_; }
    void setPassword(std::string value) { password_ = std::move(value); }
    const std::optional<std::string>& loginURL() const { return loginURL_; }
    void setLoginURL(std::optional<std::string> value) { loginURL_ = std::move(value); }
    const std::string& button_name() const { return button_name_; }
    void setButton_name(std::string value) { button_name_ = std::move(value); }
    const std::string& form_name() const { return form_name_; }
    void setForm_name(std::string value) { form_name_ = std::move(value); }
    const std::string& originating_server() const { return originating_server_; }
    void setOriginating_server(std::string value) { originating_server_ = std::move(value); }

private:
    std::string user_name_;
    std::string password_;
    std::optional<std::string> loginURL_;
    std::string button_name_ = "Login";
    std::string form_name_ = "0";
    std::string originating_server_;
};
