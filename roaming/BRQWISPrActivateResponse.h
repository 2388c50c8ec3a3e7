#pragma once

#include "BRQWISPrResponse.h"

#include <string>
#include <utility>

// An initial-redirect (100) or proxy-notification (110) message, or the outcome of an activation:
// where the gateway's login, abort and next pages are.
class BRQWISPrActivateResponse : public BRQWISPrResponse {
public:
    BRQWISPrActivateResponse() : BRQWISPrResponse(0, 0) {}

    const std::string& access_procedure() const { return access_procedure_; }
    void setAccess_procedure(std::string value) { access_procedure_ = std::move(value); }
    const std::string& access_location() const { return access_location_; }
    void setAccess_location(std::string value) { access_location_ = std::move(value); }
    const std::string& location_name() const { return location_name_; }
    void setLocation_name(std::string value) { location_name_ = std::move(value); }
    const std::string& login_url() const { return login_url_; }
    void setLogin_url(std::string value) { login_url_ = std::move(value); }
    const std::string& abort_login_url() const { return abort_login_url_; }
    void setAbort_login_url(std::string value) { abort_login_url_ = std::move(value); }
    const std::string& next_url() const { return next_url_; }
    void setNext_url(std::string value) { next_url_ = std::move(value); }
    int delay() const { return delay_; }
    void setDelay(int value) { delay_ = value; }

private:
    std::string access_procedure_;
    std::string access_location_;
    std::string location_name_;
    std::string login_url_;
    std::string abort_login_url_;
    std::string next_url_;
    int delay_ = 0;
};
